// Replays typing and spell checking against a dictionary of 100,000 words and 300,000 n-grams
// built in memory, timing every predictWord call.
//
// Typing replay: for each word of the first 300 sentences of nextword-dev.txt, one call per
// keystroke (the word's first 1, 2, ... grapheme clusters) with the two previous words of the
// sentence as context, padded with the start-of-text token as a session pads it; search type
// CorrectionsAndCompletions, suggestionLimit 8, ngramLimit 3.
// Spelling replay: every misspelling of misspellings-dev.tsv, CorrectionsOnly, the same flags,
// start-of-text context.
//
// Dictionary: the real words of the development files (sentences, running text, word list,
// corrections), ranked by how often the sentences and the running text use them, then
// generated English-like words up to 100,000; scores follow Zipf's law (1,000,000 / (rank + 1)).
// N-grams: the bigrams and trigrams of all 1,000 sentences (with start tokens, as training
// makes them; score 50 per occurrence), then generated ones drawn by word frequency up to
// 200,000 bigrams and 100,000 trigrams (scores 1-100, skewed low).
// The dictionary sits in slot 0.
//
// Lookup weights (close to the bundled English configuration): maxCostSum 2, costIsEqual 0,
// costIsEqualIgnoringCase 0.25, costInsert 1, costInsertStartOfStr 1.4, costDelete 1,
// costDeleteStartOfStr 1.4, costSubstitute 1, costSubstituteInProximity 0.7,
// costSubstituteStartOfStr 1.4, costTranspose -0.3; proximity: QWERTY neighbours, both cases.
//
// Reported per replay: calls, mean / p50 / p99 / max wall-clock microseconds per call, mean and
// p99 thread CPU microseconds per call (also split by typed length 1, 2, 3+), mean and p99 trie
// nodes visited per call (counted in a second, untimed pass through predictWordInternal with
// the search's node counter set), and for spelling the share of misspellings whose correction
// is among the 8 suggestions. ZYN_BENCH_SLOWEST=k also lists the k slowest calls.
//
// The development files are read from ZYN_BENCH_SOURCE_DIR/../shared/eval, else
// /work/shared/eval; without them the benchmarks skip with a message.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_data.hpp"
#include "zynkey/zynkey.hpp"

namespace {

using namespace zyn;
using namespace zyn::nlp;

constexpr std::size_t kWordCount = 100'000;
constexpr std::size_t kBigramCount = 200'000;
constexpr std::size_t kTrigramCount = 100'000;
// The number of sentences replayed; --replay_sentences=N changes it (for quick runs).
std::size_t kReplaySentences = 300;
constexpr uint32_t kFlags = 8u | (3u << 8);


std::vector<std::string> readLines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> splitSpaces(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string token;
    while (in >> token) out.push_back(token);
    return out;
}

// A word the dictionary file can hold as a plain "[words]" line.
bool storable(const std::string& word) {
    return !word.empty() && word[0] != '#' && word[0] != '[' && word.find('\t') == std::string::npos;
}

// English-like generated words: one to four syllables and an optional suffix.
std::string generatedWord(std::mt19937_64& rng) {
    static const std::vector<std::string> onsets = {"",   "b",  "c",  "d",  "f",  "g",  "h",  "j",  "k",  "l",  "m",
                                                    "n",  "p",  "r",  "s",  "t",  "v",  "w",  "z",  "br", "cr", "dr",
                                                    "st", "tr", "pl", "sh", "ch", "th", "gr", "fl", "sp", "qu"};
    static const std::vector<std::string> vowels = {"a", "e", "i", "o", "u", "ea", "ou", "ai", "io", "ee", "y"};
    static const std::vector<std::string> codas = {"", "", "n", "r", "s", "t", "l", "m", "nd", "st", "ng", "ck", "rt"};
    static const std::vector<std::string> suffixes = {"", "", "", "s", "ed", "ing", "er", "ly", "ness", "tion", "able"};
    std::uniform_int_distribution<int> syllables(1, 4);
    std::string word;
    for (int s = syllables(rng); s > 0; --s) {
        word += onsets[rng() % onsets.size()];
        word += vowels[rng() % vowels.size()];
        word += codas[rng() % codas.size()];
    }
    word += suffixes[rng() % suffixes.size()];
    return word;
}

struct Corpus {
    std::vector<std::vector<std::string>> sentences;
    std::vector<std::pair<std::string, std::string>> misspellings;
};

struct BenchDictionary {
    LatinNlpSessionConfig config;
    LatinNlpSessionState state;
    Corpus corpus;
    bool ok = false;
    std::string message;
};

BenchDictionary& benchDictionary() {
    static BenchDictionary d = [] {
        BenchDictionary b;
        const auto dir = bench::evalDir({"nextword-dev.txt", "misspellings-dev.tsv"});
        if (dir.empty()) {
            b.message = "development data (shared/eval) not found";
            return b;
        }
        for (const auto& line : readLines(dir / "nextword-dev.txt")) b.corpus.sentences.push_back(splitSpaces(line));
        for (const auto& line : readLines(dir / "misspellings-dev.tsv")) {
            const auto tab = line.find('\t');
            if (tab != std::string::npos) b.corpus.misspellings.emplace_back(line.substr(0, tab), line.substr(tab + 1));
        }

        // Real words, ranked by use in the sentences and the running text.
        std::unordered_map<std::string, std::size_t> uses;
        std::vector<std::string> realWords;
        auto addReal = [&](const std::string& w, std::size_t count) {
            if (!storable(w)) return;
            auto [it, fresh] = uses.emplace(w, 0);
            it->second += count;
            if (fresh) realWords.push_back(w);
        };
        for (const auto& s : b.corpus.sentences) {
            for (const auto& w : s) addReal(w, 1);
        }
        for (const auto& w : readLines(dir / "running-dev.txt")) addReal(w, 1);
        for (const auto& w : readLines(dir / "valid-words.txt")) addReal(w, 0);
        for (const auto& [wrong, right] : b.corpus.misspellings) addReal(right, 0);
        std::stable_sort(realWords.begin(), realWords.end(),
                         [&](const std::string& a, const std::string& c) { return uses[a] > uses[c]; });

        std::vector<std::string> words = realWords;
        std::unordered_set<std::string> known(words.begin(), words.end());
        std::mt19937_64 rng(20261220);
        while (words.size() < kWordCount) {
            std::string w = generatedWord(rng);
            if (known.insert(w).second) words.push_back(w);
        }
        std::unordered_map<std::string, std::size_t> ids;  // line number in [words]
        std::ostringstream text;
        text << "[words]\n";
        for (std::size_t rank = 0; rank < words.size(); ++rank) {
            ids.emplace(words[rank], rank + 1);
            text << words[rank] << '\t' << static_cast<int64_t>(std::llround(1'000'000.0 / (rank + 1))) << '\n';
        }

        // N-grams of the sentences, with two start tokens (id -2) in front.
        std::map<std::vector<long>, int64_t> bigrams, trigrams;
        for (const auto& s : b.corpus.sentences) {
            std::vector<long> seq = {-2, -2};
            for (const auto& w : s) seq.push_back(ids.count(w) ? static_cast<long>(ids[w]) : 0);
            for (std::size_t i = 2; i < seq.size(); ++i) {
                if (seq[i] == 0) continue;
                if (seq[i - 1] != 0) bigrams[{seq[i - 1], seq[i]}] += 50;
                if (seq[i - 1] != 0 && seq[i - 2] != 0) trigrams[{seq[i - 2], seq[i - 1], seq[i]}] += 50;
            }
        }
        // Generated n-grams, both words drawn by Zipf frequency.
        std::vector<double> weights(words.size());
        for (std::size_t r = 0; r < words.size(); ++r) weights[r] = 1.0 / (r + 1);
        std::discrete_distribution<std::size_t> zipf(weights.begin(), weights.end());
        auto score = [&] { return static_cast<int64_t>(1 + 100.0 / (1 + static_cast<double>(rng() % 100))); };
        std::vector<std::vector<long>> bigramKeys;
        while (bigrams.size() < kBigramCount) {
            std::vector<long> key = {static_cast<long>(zipf(rng) + 1), static_cast<long>(zipf(rng) + 1)};
            bigrams.emplace(key, score());
        }
        for (const auto& [key, s] : bigrams) {
            if (key[0] > 0) bigramKeys.push_back(key);
        }
        while (trigrams.size() < kTrigramCount) {
            const auto& base = bigramKeys[rng() % bigramKeys.size()];
            trigrams.emplace(std::vector<long>{base[0], base[1], static_cast<long>(zipf(rng) + 1)}, score());
        }
        text << "[ngrams]\n";
        for (const auto* table : {&bigrams, &trigrams}) {
            for (const auto& [key, s] : *table) {
                for (std::size_t i = 0; i < key.size(); ++i) text << (i ? "," : "") << key[i];
                text << '\t' << s << '\n';
            }
        }

        b.state.dictionaries.push_back(std::make_unique<LatinDictionary>(0, b.state.root));
        std::istringstream in(text.str());
        b.state.dictionaries[0]->deserialize(in);
        b.config.predictionWeights.lookup = bench::lookupWeights();
        b.config.keyProximityChecker = bench::bundledKeyProximity();
        b.ok = true;
        return b;
    }();
    return d;
}

// One request context per call, as a session builds it for ngramLimit 3: the two words before
// the typed one (start tokens where the sentence has fewer) and the typed prefix.
std::vector<std::vector<UniString>> typingCalls(const Corpus& corpus) {
    std::vector<std::vector<UniString>> calls;
    for (std::size_t s = 0; s < std::min(kReplaySentences, corpus.sentences.size()); ++s) {
        const auto& sentence = corpus.sentences[s];
        for (std::size_t i = 0; i < sentence.size(); ++i) {
            const std::vector<std::string> previous(sentence.begin(), sentence.begin() + static_cast<long>(i));
            const std::vector<UniString> context = LatinNlpSession::buildRequestContext(previous, sentence[i], 3);
            const UniString& word = context.back();
            for (std::size_t k = 1; k <= word.size(); ++k) {
                std::vector<UniString>& call = calls.emplace_back(context.begin(), context.end() - 1);
                call.emplace_back(word.begin(), word.begin() + static_cast<long>(k));
            }
        }
    }
    return calls;
}

std::vector<std::vector<UniString>> spellingCalls(const Corpus& corpus) {
    std::vector<std::vector<UniString>> calls;
    for (const auto& [wrong, right] : corpus.misspellings) calls.push_back(LatinNlpSession::buildRequestContext({}, wrong, 3));
    return calls;
}

// CPU time of this thread: unlike the wall clock it leaves out time the thread was not running
// (the machine may be shared).
double threadCpuMicros() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

double mean(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values) sum += v;
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

void replay(benchmark::State& bench, const std::vector<std::vector<UniString>>& calls, LatinFuzzySearchType type,
            const std::vector<std::string>* expected) {
    BenchDictionary& d = benchDictionary();
    std::vector<double> micros(calls.size());
    std::vector<double> cpuMicros(calls.size());
    std::size_t hits = 0;
    for (auto _ : bench) {
        hits = 0;
        LatinPredictionWrapper wrapper(d.config, d.state);
        for (std::size_t c = 0; c < calls.size(); ++c) {
            TransientSuggestionResults<TrieNode<>> results;
            const double cpuBegin = threadCpuMicros();
            const auto begin = std::chrono::steady_clock::now();
            wrapper.predictWord(calls[c], SuggestionRequestFlags(kFlags), type, results);
            const auto end = std::chrono::steady_clock::now();
            cpuMicros[c] = threadCpuMicros() - cpuBegin;
            micros[c] = std::chrono::duration<double, std::micro>(end - begin).count();
            benchmark::DoNotOptimize(results.candidates.data());
            if (expected != nullptr) {
                for (const auto& candidate : results.candidates) {
                    if (candidate->text == (*expected)[c]) {
                        ++hits;
                        break;
                    }
                }
            }
        }
    }
    // Nodes visited, in an untimed pass with the counter set: the parameters are those that
    // LatinPredictionWrapper::predictWord builds (slot 0, the only dictionary here), which has
    // no way to pass the counter.
    std::vector<double> nodes(calls.size());
    for (std::size_t c = 0; c < calls.size(); ++c) {
        TransientSuggestionResults<TrieNode<>> results;
        std::size_t visited = 0;
        RecursiveFuzzySearchParams params;
        params.flags = SuggestionRequestFlags(kFlags);
        params.searchType = type;
        params.dictionaries.push_back(d.state.dictionaries[0].get());
        params.root = d.state.root.get();
        params.weights = &d.config.predictionWeights.lookup;
        params.proximityChecker = &d.config.keyProximityChecker;
        params.results = &results;
        params.visitedNodes = &visited;
        predictWordInternal(calls[c], params);
        nodes[c] = static_cast<double>(visited);
    }
    // ZYN_BENCH_SLOWEST=k lists the k slowest calls (CPU time, nodes, words) on stderr.
    if (const char* slowest = std::getenv("ZYN_BENCH_SLOWEST")) {
        std::vector<std::size_t> order(calls.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return cpuMicros[a] > cpuMicros[b]; });
        const auto count = std::min<std::size_t>(order.size(), std::strtoul(slowest, nullptr, 10));
        for (std::size_t k = 0; k < count; ++k) {
            std::string text;
            for (const UniString& word : calls[order[k]]) {
                for (const std::string& cluster : word) text += cluster;
                text += ' ';
            }
            std::fprintf(stderr, "%8.0f us %8.0f nodes  %s\n", cpuMicros[order[k]], nodes[order[k]], text.c_str());
        }
    }
    bench.counters["calls"] = static_cast<double>(calls.size());
    bench.counters["cpu_mean_us"] = mean(cpuMicros);
    bench.counters["cpu_p99_us"] = percentile(cpuMicros, 0.99);
    // By the length of the typed word: one grapheme (the whole subtree of the first letter, in
    // both cases, is enumerated), two, three or more.
    for (std::size_t length : {1, 2, 3}) {
        std::vector<double> selected;
        for (std::size_t c = 0; c < calls.size(); ++c) {
            const std::size_t typed = calls[c].back().size();
            if (length < 3 ? typed == length : typed >= 3) selected.push_back(cpuMicros[c]);
        }
        const std::string suffix = length < 3 ? std::to_string(length) : "3plus";
        bench.counters["cpu_p99_us_len" + suffix] = percentile(selected, 0.99);
        bench.counters["cpu_mean_us_len" + suffix] = mean(selected);
    }
    bench.counters["mean_us"] = mean(micros);
    bench.counters["p50_us"] = percentile(micros, 0.50);
    bench.counters["p99_us"] = percentile(micros, 0.99);
    bench.counters["max_us"] = percentile(micros, 1.0);
    bench.counters["nodes_mean"] = mean(nodes);
    bench.counters["nodes_p99"] = percentile(nodes, 0.99);
    if (expected != nullptr) bench.counters["top8_hits"] = static_cast<double>(hits) / static_cast<double>(calls.size());
}

void BM_TypingReplay(benchmark::State& bench) {
    BenchDictionary& d = benchDictionary();
    if (!d.ok) {
        bench.SkipWithError(d.message.c_str());
        for (auto _ : bench) {
        }
        return;
    }
    const auto calls = typingCalls(d.corpus);
    d.config.predictionWeights.lookup.maxCostSum = static_cast<double>(bench.range(0)) / 10.0;
    replay(bench, calls, LatinFuzzySearchType::CorrectionsAndCompletions, nullptr);
    d.config.predictionWeights.lookup.maxCostSum = bench::lookupWeights().maxCostSum;
}

void BM_SpellingReplay(benchmark::State& bench) {
    BenchDictionary& d = benchDictionary();
    if (!d.ok) {
        bench.SkipWithError(d.message.c_str());
        for (auto _ : bench) {
        }
        return;
    }
    const auto calls = spellingCalls(d.corpus);
    d.config.predictionWeights.lookup.maxCostSum = static_cast<double>(bench.range(0)) / 10.0;
    static const auto expected = [&] {
        std::vector<std::string> out;
        for (const auto& [wrong, right] : d.corpus.misspellings) out.push_back(right);
        return out;
    }();
    replay(bench, calls, LatinFuzzySearchType::CorrectionsOnly, &expected);
    d.config.predictionWeights.lookup.maxCostSum = bench::lookupWeights().maxCostSum;
}

// The argument is maxCostSum x 10: the documented weights (2.0), a tighter budget (1.0) to
// show how much of the work the budget decides, and the budget of the bundled English
// configuration (3.0). With costSubstitute 1, a budget of 2 lets a typed prefix of two or
// three graphemes match, as a prefix, every path that starts with the same first letter (in
// either case) and differs in one or two further graphemes; prefix matches whose subtrees
// cannot enter the full list are left out by their score bounds.
BENCHMARK(BM_TypingReplay)->Arg(20)->Arg(10)->Arg(30)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpellingReplay)->Arg(20)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--replay_sentences=", 0) == 0) {
            kReplaySentences = std::stoul(arg.substr(19));
        } else {
            args.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
