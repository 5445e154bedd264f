// Syllable division with the shipped English rules: load (compile) time of the
// configuration, and words divided per second over 100,000 words.
//
// Words come from the development word lists (valid-words.txt and running-dev.txt of
// ../shared/eval beside the source tree, else /work/shared/eval), lower-cased and repeated
// to 100,000; without them, pseudo-words are generated.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_data.hpp"
#include "zynkey/zynkey.hpp"

namespace {

constexpr std::size_t kWordCount = 100000;

// ZYN_BENCH_SOURCE_DIR must be defined by the build as a string literal; being absolute or not
// decides whether the benchmarks depend on the working directory.
std::string englishConfigPath() {
    return std::string(ZYN_BENCH_SOURCE_DIR) + "/data/syllables/en.json";
}


// Returns exactly kWordCount words. A list that can't be opened simply adds none, since the first
// read on its stream fails, so either list alone is enough to avoid the generated words.
std::vector<std::string> loadWords() {
    std::vector<std::string> words;
    for (const char* name : {"valid-words.txt", "running-dev.txt"}) {
        std::ifstream in(zyn::bench::evalDir({"valid-words.txt", "running-dev.txt"}) / name);
        std::string word;
        while (in >> word) {
            for (char& c : word) {
                // The cast to unsigned char is required: std::tolower has undefined behaviour for
                // negative values, which a plain char can hold for non-ASCII bytes.
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            words.push_back(word);
        }
    }
    if (words.empty()) {
        // The fixed seed makes each run generate the same words, so timings stay comparable.
        std::mt19937 random(7);
        // The vowels appear three times each, so they are drawn 15 times in 36 (about 42%) instead
        // of 5 in 26 (about 19%), which gives the words more places to divide.
        const std::string letters = "abcdefghijklmnopqrstuvwxyzaeiouaeiou";
        std::uniform_int_distribution<std::size_t> letter(0, letters.size() - 1);
        std::uniform_int_distribution<int> length(2, 12);
        for (int i = 0; i < 5000; ++i) {
            std::string word;
            for (int k = length(random); k > 0; --k) {
                word.push_back(letters[letter(random)]);
            }
            words.push_back(word);
        }
    }
    std::vector<std::string> repeated;
    repeated.reserve(kWordCount);
    for (std::size_t i = 0; i < kWordCount; ++i) {
        // Cycles through the list in order: 5,000 generated words occur 20 times each, while a
        // list longer than kWordCount is cut off. The fallback above keeps the divisor from being
        // zero.
        repeated.push_back(words[i % words.size()]);
    }
    return repeated;
}

void BM_LoadEnglishRules(benchmark::State& state) {
    const std::string path = englishConfigPath();
    std::size_t values = 0;
    for (auto _ : state) {
        zyn::nlp::SyllableMatcher matcher(path);
        // Reset for each load, so the counter reports the values of one configuration, not a sum
        // over the iterations. The counting walk and the matcher's destruction are part of the
        // measured time.
        values = 0;
        for (const auto& rule : matcher.config.divisionRules) {
            for (const auto& token : rule.parsedTokens) {
                values += token.values.size();
            }
        }
        benchmark::DoNotOptimize(matcher);
    }
    state.counters["values"] = static_cast<double>(values);
}
BENCHMARK(BM_LoadEnglishRules)->Unit(benchmark::kMillisecond);

// One token string naming three sets of ten members: a thousand values.
void BM_LoadThreeSetsOfTen(benchmark::State& state) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "zyn_syllables_bench_1000.json";
    {
        // The inner block destroys the stream, which flushes and closes the file before the first
        // matcher is built from it.
        std::ofstream out(path);
        out << R"({"characterSets":[)"
               R"({"name":"a","shorthand":"A","values":["b","c","d","f","g","h","j","k","l","m"]},)"
               R"({"name":"b","shorthand":"B","values":["a","e","i","o","u","y","w","r","n","s"]},)"
               R"({"name":"c","shorthand":"C","values":["p","q","r","s","t","v","x","z","l","n"]}],)"
               R"("divisionRules":[{"name":"r","tokens":["<A>-<B><C>"]}]})";
    }
    for (auto _ : state) {
        zyn::nlp::SyllableMatcher matcher(path.string());
        benchmark::DoNotOptimize(matcher);
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadThreeSetsOfTen)->Unit(benchmark::kMicrosecond);

// The matcher and the words are built before the loop and so stay out of the timing. One iteration
// is a pass over the whole word list, so the reported milliseconds are per 100,000 words.
void BM_DivideWords(benchmark::State& state) {
    const zyn::nlp::SyllableMatcher matcher(englishConfigPath());
    const std::vector<std::string> words = loadWords();
    std::vector<std::string> syllables;
    std::size_t total = 0;
    for (auto _ : state) {
        for (const std::string& word : words) {
            matcher.divideWordIntoSyllables(word, syllables);
            total += syllables.size();
        }
    }
    // Using the sum of the syllable counts keeps the compiler from discarding the divisions as
    // unused work.
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * words.size()));
    // The flag multiplies the value by the iteration count before dividing by the elapsed time: at
    // 50 ms a pass, 100,000 words give 2,000,000 words/s.
    state.counters["words/s"] =
        benchmark::Counter(static_cast<double>(words.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DivideWords)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
