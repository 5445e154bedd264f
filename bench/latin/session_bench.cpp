// Session benchmarks: loading a configuration with a 100,000-word base dictionary, spell
// checks of valid and misspelled words, suggestions per keystroke while typing sentences, and
// training of sentences.
//
// Files are generated into a temporary directory at start-up. Spell, suggest and train run on
// the bundled English configuration and base dictionary (data/en) when present, else on the
// generated dictionary; their inputs come from the development data in shared/eval (found as
// ../shared/eval beside the source tree, else /work/shared/eval), else from generated words.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "bench_data.hpp"
#include "zynkey/zynkey.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using zyn::nlp::LatinNlpSession;
using zyn::nlp::SuggestionCandidate;
using zyn::nlp::SuggestionRequestFlags;

constexpr int generatedWordCount = 100000;
constexpr int generatedBigramCount = 50000;

// Deterministic pseudo-random numbers (a 64-bit LCG), so every run measures the same data.
class Random {
  public:
    uint32_t next() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(state_ >> 33);
    }
    uint32_t below(uint32_t bound) { return next() % bound; }

  private:
    uint64_t state_ = 0x5eed;
};

std::vector<std::string> readLines(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream stream(file);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> splitWords(const std::string& line, char separator) {
    std::vector<std::string> words;
    std::istringstream stream(line);
    for (std::string word; std::getline(stream, word, separator);) {
        if (!word.empty()) words.push_back(word);
    }
    return words;
}

// Everything the benchmarks share, built once.
struct Fixture {
    fs::path dir;
    std::vector<std::string> generatedWords;
    fs::path generatedConfig;  // user dictionary + the 100,000-word base dictionary
    fs::path sessionConfig;    // the bundled English data when present, else generatedConfig
    std::string sessionData;   // which of the two
    std::vector<std::string> validWords;
    std::vector<std::string> misspelledWords;
    std::vector<std::vector<std::string>> sentences;

    Fixture() {
        dir = fs::temp_directory_path() / ("zyn-latin-bench-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        generateDictionary();
        prepareSessionConfig();
        prepareInputs();
    }
    ~Fixture() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    void write(const fs::path& file, const std::string& content) const {
        std::ofstream stream(file, std::ios::binary | std::ios::trunc);
        stream << content;
    }

    void generateDictionary() {
        Random random;
        std::set<std::string> seen;
        std::string text = std::string("#~schema: ") + zyn::nlp::Dictionary::supportedSchema + "\n#~encoding: " +
                           zyn::nlp::Dictionary::supportedEncoding + "\n[words]\n";
        while (static_cast<int>(generatedWords.size()) < generatedWordCount) {
            const uint32_t length = 3 + random.below(8);
            std::string word;
            for (uint32_t i = 0; i < length; ++i) word.push_back(static_cast<char>('a' + random.below(26)));
            if (!seen.insert(word).second) continue;
            generatedWords.push_back(word);
            // Zipf-like scores: the n-th word is about n times rarer than the first.
            text += word + "\t" + std::to_string(10000000 / generatedWords.size() + 1) + "\n";
        }
        text += "[ngrams]\n";
        for (int i = 0; i < generatedBigramCount; ++i) {
            // Ids of frequent words come up more often.
            const uint32_t first = 1 + random.below(1 + random.below(generatedWordCount));
            const uint32_t second = 1 + random.below(generatedWordCount);
            text += std::to_string(first) + "," + std::to_string(second) + "\t" + std::to_string(1 + random.below(50)) + "\n";
        }
        write(dir / "base-100k.zyndic", text);
        write(dir / "user.zyndic", "[words]\n");
        const json config = {{"primaryLocale", "en-US"},
                             {"secondaryLocales", json::array()},
                             {"baseDictionaries", {(dir / "base-100k.zyndic").string()}},
                             {"userDictionary", (dir / "user.zyndic").string()},
                             {"predictionWeights",
                              {{"lookup", zyn::bench::lookupWeights()},
                               {"training", {{"usageBonus", 128}, {"usageReductionOthers", 1}}}}},
                             {"keyProximityChecker", {{"enabled", false}, {"mapping", json::object()}}}};
        generatedConfig = dir / "generated.json";
        write(generatedConfig, config.dump(2));
    }

    void prepareSessionConfig() {
        const fs::path bundled = fs::path(ZYN_BENCH_DATA_DIR) / "en";
        std::ifstream stream(bundled / "config.json");
        if (!stream.is_open()) {
            sessionConfig = generatedConfig;
            sessionData = "generated 100k";
            return;
        }
        json config = json::parse(stream);
        json bases = json::array();
        for (const auto& base : config.at("baseDictionaries")) bases.push_back((bundled / base.get<std::string>()).string());
        config["baseDictionaries"] = bases;
        write(dir / "bundled-user.zyndic", "[words]\n");
        config["userDictionary"] = (dir / "bundled-user.zyndic").string();
        sessionConfig = dir / "bundled.json";
        write(sessionConfig, config.dump(2));
        sessionData = "bundled en";
    }

    void prepareInputs() {
        const fs::path eval = zyn::bench::evalDir({"valid-words.txt", "misspellings-dev.tsv", "nextword-dev.txt"});
        validWords = readLines(eval / "valid-words.txt");
        for (const std::string& line : readLines(eval / "misspellings-dev.tsv")) {
            const auto fields = splitWords(line, '\t');
            if (!fields.empty()) misspelledWords.push_back(fields[0]);
        }
        for (const std::string& line : readLines(eval / "nextword-dev.txt")) {
            auto words = splitWords(line, ' ');
            if (!words.empty()) sentences.push_back(std::move(words));
        }
        Random random;
        if (validWords.empty()) {
            for (int i = 0; i < 2000; ++i) validWords.push_back(generatedWords[random.below(generatedWordCount)]);
        }
        if (misspelledWords.empty()) {
            for (int i = 0; i < 2000; ++i) {
                std::string word = generatedWords[random.below(generatedWordCount)];
                word[random.below(static_cast<uint32_t>(word.size()))] = static_cast<char>('a' + random.below(26));
                misspelledWords.push_back(word);
            }
        }
        if (sentences.empty()) {
            for (int i = 0; i < 1000; ++i) {
                std::vector<std::string> sentence;
                const uint32_t length = 4 + random.below(12);
                for (uint32_t j = 0; j < length; ++j) sentence.push_back(generatedWords[random.below(2000)]);
                sentences.push_back(std::move(sentence));
            }
        }
    }
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

// A session on the spell/suggest/train data, loaded once.
LatinNlpSession& session() {
    static LatinNlpSession* instance = [] {
        auto* s = new LatinNlpSession();
        s->loadConfigFromFile(fixture().sessionConfig);
        return s;
    }();
    return *instance;
}

// Suggestion limit 8, n-grams up to 3 words: what a keyboard's suggestion strip asks for.
const SuggestionRequestFlags requestFlags(8 | (3 << 8));

void BM_LoadConfig100kWords(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        auto s = std::make_unique<LatinNlpSession>();
        s->loadConfigFromFile(f.generatedConfig);
        benchmark::DoNotOptimize(s->state.dictionaries.size());
        // Tearing the trie down is not part of loading.
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
    state.counters["words/s"] =
        benchmark::Counter(static_cast<double>(generatedWordCount) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadConfig100kWords)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Replacing the user dictionary (10,000 words) in a session that holds the 100,000-word base
// dictionary: the new file is read into a staging trie, the old records are erased from the
// shared trie and the new ones moved in.
void BM_ReplaceUserDictionary10kWords(benchmark::State& state) {
    Fixture& f = fixture();
    const fs::path files[2] = {f.dir / "user-a.zyndic", f.dir / "user-b.zyndic"};
    for (int k = 0; k < 2; ++k) {
        std::string text = "[words]\n";
        for (int i = 0; i < 10000; ++i) text += f.generatedWords[static_cast<std::size_t>(i * 7 + k) % f.generatedWords.size()] + "\t5\n";
        f.write(files[k], text);
    }
    LatinNlpSession s;
    s.loadConfigFromFile(f.generatedConfig);
    int k = 0;
    for (auto _ : state) {
        s.loadDictionary(files[k], static_cast<signed char>(0));
        k = 1 - k;
    }
    state.counters["words/s"] = benchmark::Counter(10000.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReplaceUserDictionary10kWords)->Unit(benchmark::kMillisecond);

void spellOver(benchmark::State& state, const std::vector<std::string>& words) {
    LatinNlpSession& s = session();
    const std::vector<std::string> previous;
    std::size_t i = 0;
    int64_t valid = 0;
    for (auto _ : state) {
        const auto result = s.spell(words[i], previous, requestFlags);
        valid += result.suggestionAttributes == 1;
        if (++i == words.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["valid%"] = 100.0 * static_cast<double>(valid) / static_cast<double>(state.iterations());
    state.SetLabel(fixture().sessionData);
}

// Only the words the session accepts: the exact lookup alone, without the correction search.
void BM_SpellValid(benchmark::State& state) {
    std::vector<std::string> accepted;
    for (const std::string& word : fixture().validWords) {
        if (session().spell(word, {}, requestFlags).suggestionAttributes == 1) accepted.push_back(word);
    }
    spellOver(state, accepted);
}
BENCHMARK(BM_SpellValid)->Unit(benchmark::kMicrosecond);

void BM_SpellMisspelled(benchmark::State& state) { spellOver(state, fixture().misspelledWords); }
BENCHMARK(BM_SpellMisspelled)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

// Typing replay: for every word of every sentence, one request per keystroke (the empty word
// after the space, then each longer prefix) with the sentence's earlier words as context.
void BM_SuggestPerKeystroke(benchmark::State& state) {
    LatinNlpSession& s = session();
    struct Request {
        std::size_t context;  // index into contexts
        std::string typed;
    };
    std::vector<std::vector<std::string>> contexts;
    std::vector<Request> requests;
    for (const auto& sentence : fixture().sentences) {
        for (std::size_t w = 0; w < sentence.size(); ++w) {
            contexts.emplace_back(sentence.begin(), sentence.begin() + static_cast<std::ptrdiff_t>(w));
            // One request per keystroke: the empty word, then each prefix of whole clusters.
            requests.push_back({contexts.size() - 1, std::string()});
            zyn::UniString clusters;
            zyn::str::toUniString(sentence[w], clusters, "");
            std::string typed;
            for (const std::string& cluster : clusters) {
                typed += cluster;
                requests.push_back({contexts.size() - 1, typed});
            }
        }
    }
    std::vector<std::unique_ptr<SuggestionCandidate>> results;
    std::size_t i = 0;
    int64_t candidates = 0;
    for (auto _ : state) {
        const Request& request = requests[i];
        s.suggest(request.typed, contexts[request.context], requestFlags, results);
        candidates += static_cast<int64_t>(results.size());
        if (++i == requests.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["candidates"] = static_cast<double>(candidates) / static_cast<double>(state.iterations());
    state.SetLabel(fixture().sessionData + ", " + std::to_string(requests.size()) + " keystrokes");
}
BENCHMARK(BM_SuggestPerKeystroke)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

// Training sentence after sentence into the user dictionary, n-grams up to 3 words.
void BM_TrainSentences(benchmark::State& state) {
    LatinNlpSession s;
    s.loadConfigFromFile(fixture().sessionConfig);
    zyn::nlp::LatinDictionary* user = s.state.dictionaries[0].get();
    const auto& sentences = fixture().sentences;
    std::size_t i = 0;
    int64_t words = 0;
    for (auto _ : state) {
        s.train(user, sentences[i], 3);
        words += static_cast<int64_t>(sentences[i].size());
        if (++i == sentences.size()) i = 0;
    }
    state.counters["words/s"] = benchmark::Counter(static_cast<double>(words), benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(fixture().sessionData);
}
BENCHMARK(BM_TrainSentences)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
