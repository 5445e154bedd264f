// Building the shared trie: 100,000 words and 300,000 bigrams over them, with the plain
// linear child scan. Reports the nodes created, the heap bytes per node measured from the
// allocator's statistics (mallinfo2, so the children vectors, key strings that outgrow the
// small-string buffer, property maps and records are all counted), and insertions per second.
// Also times a few read paths over the finished trie.
//
// The words are generated from syllables with a fixed seed (plausible shapes: shared prefixes,
// lengths 2 to 14 letters); bigram first words follow a Zipf-like law so that common words get
// many continuations, as in real n-gram data.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include <zynkey/zynkey.hpp>

namespace {

using zyn::UniString;
using Node = zyn::nlp::TrieNode<>;
namespace algorithms = zyn::nlp::algorithms;

constexpr std::size_t kWords = 100'000;
constexpr std::size_t kBigrams = 300'000;

struct Corpus {
    std::vector<UniString> words;                 // distinct, ASCII: one cluster per letter
    std::vector<std::vector<UniString>> bigrams;  // distinct pairs of words
};

UniString lettersOf(const std::string& text) {
    UniString word;
    for (char c : text) word.emplace_back(1, c);
    return word;
}

const Corpus& corpus() {
    static const Corpus c = [] {
        Corpus out;
        std::mt19937_64 rng(20261220);
        const std::vector<std::string> onsets{"", "b", "c", "d", "f", "g", "h", "j", "k", "l", "m", "n", "p",
                                              "r", "s", "t", "v", "w", "y", "z", "bl", "br", "ch", "cl", "cr",
                                              "dr", "fl", "fr", "gr", "pl", "pr", "sh", "sl", "st", "th", "tr"};
        const std::vector<std::string> nuclei{"a", "e", "i", "o", "u", "ai", "ea", "ee", "ie", "oo", "ou", "y"};
        const std::vector<std::string> codas{"", "", "", "n", "r", "s", "t", "l", "nd", "ng", "st", "ck", "m"};
        const std::vector<std::string> suffixes{"", "", "", "", "s", "ed", "ing", "er", "ly", "ness", "tion"};
        auto pick = [&](const std::vector<std::string>& list) { return list[rng() % list.size()]; };
        std::unordered_set<std::string> seen;
        std::geometric_distribution<int> extraSyllables(0.55);
        while (out.words.size() < kWords) {
            std::string text;
            const int syllables = 1 + std::min(extraSyllables(rng), 4);
            for (int s = 0; s < syllables; ++s) text += pick(onsets) + pick(nuclei) + pick(codas);
            text += pick(suffixes);
            if (text.size() < 2 || text.size() > 14 || !seen.insert(text).second) continue;
            out.words.push_back(lettersOf(text));
        }
        // Zipf-like ranks: rank r drawn with weight 1 / (r + 1).
        std::vector<double> weights(kWords);
        for (std::size_t r = 0; r < kWords; ++r) weights[r] = 1.0 / static_cast<double>(r + 1);
        std::discrete_distribution<std::size_t> zipf(weights.begin(), weights.end());
        std::unordered_set<std::uint64_t> pairs;
        while (out.bigrams.size() < kBigrams) {
            const std::size_t first = zipf(rng);
            const std::size_t second = zipf(rng);
            if (!pairs.insert(static_cast<std::uint64_t>(first) * kWords + second).second) continue;
            out.bigrams.push_back({out.words[first], out.words[second]});
        }
        return out;
    }();
    return c;
}

std::size_t heapInUse() { return mallinfo2().uordblks; }

void insertWords(Node* root, const Corpus& c) {
    for (const auto& word : c.words) {
        Node* node = root;
        for (const auto& cluster : word) node = node->findOrCreate(cluster);
        node->properties[0].wordPropertiesOrCreate()->absoluteScore = 1;
    }
}

void insertBigrams(Node* root, const Corpus& c) {
    for (const auto& bigram : c.bigrams) {
        algorithms::ngrams::insertNgram(root, 0, bigram)->properties[0].ngramProperties()->absoluteScore = 1;
    }
}

std::size_t countNodes(const Node& root) {
    std::size_t count = 0;
    std::vector<const Node*> stack{&root};
    while (!stack.empty()) {
        const Node* node = stack.back();
        stack.pop_back();
        ++count;
        for (const auto& child : node->children) stack.push_back(child.get());
    }
    return count;
}

// Runs `build` on a fresh root per iteration; reports nodes, measured heap bytes per node and
// `insertions` per second.
template <class Build>
void measureBuild(benchmark::State& state, std::size_t insertions, Build build) {
    const Corpus& c = corpus();
    std::size_t nodes = 0;
    double bytesPerNode = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto root = std::make_unique<Node>();
        const std::size_t before = heapInUse();
        state.ResumeTiming();
        build(root.get(), c);
        state.PauseTiming();
        const std::size_t after = heapInUse();
        nodes = countNodes(*root) - 1;  // the root existed before
        bytesPerNode = static_cast<double>(after - before) / static_cast<double>(nodes);
        root.reset();
        state.ResumeTiming();
    }
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["bytes_per_node"] = bytesPerNode;
    state.counters["sizeof_node"] = sizeof(Node);
    state.counters["insertions_per_s"] =
        benchmark::Counter(static_cast<double>(insertions), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_InsertWords(benchmark::State& state) {
    measureBuild(state, kWords, [](Node* root, const Corpus& c) { insertWords(root, c); });
}
BENCHMARK(BM_InsertWords)->Unit(benchmark::kMillisecond);

// Words and bigrams together; the rate counts both kinds of insertion (400,000).
void BM_InsertWordsAndBigrams(benchmark::State& state) {
    measureBuild(state, kWords + kBigrams, [](Node* root, const Corpus& c) {
        insertWords(root, c);
        insertBigrams(root, c);
    });
}
BENCHMARK(BM_InsertWordsAndBigrams)->Unit(benchmark::kMillisecond);

// Only the 300,000 bigram insertions, into a trie that already holds the words.
void BM_InsertBigrams(benchmark::State& state) {
    const Corpus& c = corpus();
    std::size_t nodes = 0;
    double bytesPerNode = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto root = std::make_unique<Node>();
        insertWords(root.get(), c);
        const std::size_t nodesBefore = countNodes(*root);
        const std::size_t before = heapInUse();
        state.ResumeTiming();
        insertBigrams(root.get(), c);
        state.PauseTiming();
        const std::size_t after = heapInUse();
        nodes = countNodes(*root) - nodesBefore;
        bytesPerNode = static_cast<double>(after - before) / static_cast<double>(nodes);
        root.reset();
        state.ResumeTiming();
    }
    state.counters["new_nodes"] = static_cast<double>(nodes);
    state.counters["bytes_per_new_node"] = bytesPerNode;
    state.counters["insertions_per_s"] =
        benchmark::Counter(static_cast<double>(kBigrams), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_InsertBigrams)->Unit(benchmark::kMillisecond);

// The finished trie, built once for the read benchmarks.
Node* builtTrie() {
    static const std::unique_ptr<Node> root = [] {
        auto r = std::make_unique<Node>();
        insertWords(r.get(), corpus());
        insertBigrams(r.get(), corpus());
        return r;
    }();
    return root.get();
}

void BM_ForEachEntryAllLevels(benchmark::State& state) {
    Node* root = builtTrie();
    std::vector<std::vector<std::string>> buffer;
    std::size_t entries = 0;
    for (auto _ : state) {
        entries = 0;
        algorithms::ranges::forEachEntryInternal(
            root, 0, -1, -1, 1, buffer,
            [&](std::span<const std::vector<std::string>>, int, Node*, zyn::nlp::EntryProperties*) { ++entries; });
    }
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["entries_per_s"] =
        benchmark::Counter(static_cast<double>(entries), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ForEachEntryAllLevels)->Unit(benchmark::kMillisecond);

void BM_FindNgramOrNull(benchmark::State& state) {
    Node* root = builtTrie();
    const auto& bigrams = corpus().bigrams;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(algorithms::ngrams::findNgramOrNull(root, 0, bigrams[i]));
        i = (i + 7919) % bigrams.size();
    }
}
BENCHMARK(BM_FindNgramOrNull);

void BM_FindNgramIgnoringCase(benchmark::State& state) {
    Node* root = builtTrie();
    const auto& bigrams = corpus().bigrams;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(algorithms::ngrams::findNgramIgnoringCase(root, 0, bigrams[i]));
        i = (i + 7919) % bigrams.size();
    }
}
BENCHMARK(BM_FindNgramIgnoringCase);

}  // namespace

BENCHMARK_MAIN();
