// Loading and saving a dictionary of 100,000 words and 300,000 n-grams, beside the time merely
// to read the same file and split it into lines and tab-separated fields, and the time to
// write the same bytes. The file is generated into a temporary folder at start-up.
//
// Goals: a load within 3 times the raw read-and-split, a save within 3 times the raw write.
// The summary after the table prints the ratios.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <zynkey/zynkey.hpp>

namespace {

namespace fs = std::filesystem;
using zyn::nlp::LatinDictionary;

constexpr int wordCount = 100000;
constexpr int bigramCount = 200000;
constexpr int trigramCount = 100000;

struct Fixture {
    fs::path folder;
    // As generated: words in random order, n-grams in random order.
    fs::path file;
    std::string text;
    // The same dictionary as the library writes it (trie order), as files on a device are.
    fs::path savedFile;
    std::string savedText;
};

// Words of 2 to 12 letters, about one in seven with a letter outside ASCII (so that both ways
// of splitting into grapheme clusters are exercised), scores skewed towards small values,
// a few flags; n-grams over random words; a hundred shortcuts.
std::string generateDictionary() {
    std::mt19937 random(4242);
    const std::vector<std::string> letters = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                              "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
    const std::vector<std::string> accented = {"é", "ü", "ß", "ñ", "ø", "ç", "à", "ö"};
    std::uniform_int_distribution<int> length(2, 12);
    std::uniform_int_distribution<std::size_t> letter(0, letters.size() - 1);
    std::uniform_int_distribution<std::size_t> accent(0, accented.size() - 1);
    std::uniform_int_distribution<int> percent(0, 99);
    std::geometric_distribution<int> score(0.01);
    std::uniform_int_distribution<int> wordId(1, wordCount);

    std::set<std::string> seen;
    std::string text = std::string("#~schema: ") + LatinDictionary::supportedSchema + "\n#~encoding: utf-8\n\n[words]\n";
    while (static_cast<int>(seen.size()) < wordCount) {
        std::string word;
        const int n = length(random);
        const bool withAccent = percent(random) < 15;
        for (int i = 0; i < n; ++i) word += withAccent && i == n / 2 ? accented[accent(random)] : letters[letter(random)];
        if (!seen.insert(word).second) continue;
        text += word + "\t" + std::to_string(score(random));
        const int flags = percent(random);
        if (flags < 2) text += "\tp";
        if (flags == 2) text += "\th";
        text += "\n";
    }
    text += "\n[ngrams]\n";
    std::set<std::pair<int, int>> bigrams;
    std::vector<std::pair<int, int>> bigramList;
    while (static_cast<int>(bigrams.size()) < bigramCount) {
        std::pair<int, int> pair{wordId(random), wordId(random)};
        if (!bigrams.insert(pair).second) continue;
        bigramList.push_back(pair);
        text += std::to_string(pair.first) + "," + std::to_string(pair.second) + "\t" + std::to_string(score(random)) + "\n";
    }
    std::uniform_int_distribution<std::size_t> bigramIndex(0, bigramList.size() - 1);
    std::set<std::tuple<int, int, int>> trigrams;
    while (static_cast<int>(trigrams.size()) < trigramCount) {
        auto [a, b] = bigramList[bigramIndex(random)];
        const int c = wordId(random);
        if (!trigrams.insert({a, b, c}).second) continue;
        text += std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + "\t" +
                std::to_string(score(random)) + "\n";
    }
    text += "\n[shortcuts]\n";
    for (int i = 0; i < 100; ++i) text += "sc" + std::to_string(i) + "\texpansion number " + std::to_string(i) + "\n";
    return text;
}

Fixture& fixture() {
    static Fixture f = [] {
        Fixture made;
        made.folder = fs::temp_directory_path() / ("zyn-dictionary-bench-" + std::to_string(::getpid()));
        fs::create_directories(made.folder);
        made.file = made.folder / "dictionary.txt";
        made.text = generateDictionary();
        std::ofstream(made.file, std::ios::binary) << made.text;
        LatinDictionary dictionary(0);
        dictionary.loadFromDisk(made.file);
        std::ostringstream saved;
        dictionary.serialize(saved);
        made.savedText = saved.str();
        made.savedFile = made.folder / "saved-order.txt";
        std::ofstream(made.savedFile, std::ios::binary) << made.savedText;
        return made;
    }();
    return f;
}

void readAndSplit(benchmark::State& state, const fs::path& path, std::size_t size) {
    std::size_t fields = 0;
    for (auto _ : state) {
        std::ifstream file(path);
        std::string line;
        std::vector<std::string_view> parts;
        while (std::getline(file, line)) {
            parts.clear();
            std::size_t start = 0;
            while (true) {
                const std::size_t tab = line.find('\t', start);
                parts.emplace_back(line.data() + start, (tab == std::string::npos ? line.size() : tab) - start);
                if (tab == std::string::npos) break;
                start = tab + 1;
            }
            fields += parts.size();
            benchmark::DoNotOptimize(parts.data());
        }
    }
    benchmark::DoNotOptimize(fields);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void load(benchmark::State& state, const fs::path& path, std::size_t size) {
    for (auto _ : state) {
        auto dictionary = std::make_unique<LatinDictionary>(0);
        dictionary->loadFromDisk(path);
        state.PauseTiming();  // destroying the trie is not part of the load
        benchmark::DoNotOptimize(dictionary->entryCounts.size());
        dictionary.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void RawReadAndSplit(benchmark::State& state) { readAndSplit(state, fixture().savedFile, fixture().savedText.size()); }
BENCHMARK(RawReadAndSplit)->Unit(benchmark::kMillisecond);

void Load(benchmark::State& state) { load(state, fixture().savedFile, fixture().savedText.size()); }
BENCHMARK(Load)->Unit(benchmark::kMillisecond);

// The walk at the end of every load that recomputes the frequency tables, on its own.
void RecalculateAfterLoad(benchmark::State& state) {
    LatinDictionary dictionary(0);
    dictionary.loadFromDisk(fixture().savedFile);
    for (auto _ : state) {
        dictionary.recalculateAllFrequencyScores();
        benchmark::DoNotOptimize(dictionary.entryCounts.size());
    }
}
BENCHMARK(RecalculateAfterLoad)->Unit(benchmark::kMillisecond);

void RawReadAndSplitGeneratedOrder(benchmark::State& state) { readAndSplit(state, fixture().file, fixture().text.size()); }
BENCHMARK(RawReadAndSplitGeneratedOrder)->Unit(benchmark::kMillisecond);

void LoadGeneratedOrder(benchmark::State& state) { load(state, fixture().file, fixture().text.size()); }
BENCHMARK(LoadGeneratedOrder)->Unit(benchmark::kMillisecond);

// Writes the bytes with the same system calls as the save, without the dictionary.
void writeBytes(const fs::path& path, const std::string& text, bool sync) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::size_t offset = 0;
    while (offset < text.size()) {
        const std::size_t chunk = std::min<std::size_t>(1 << 16, text.size() - offset);
        offset += static_cast<std::size_t>(::write(fd, text.data() + offset, chunk));
    }
    if (sync) ::fsync(fd);
    ::close(fd);
}

void RawWrite(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) writeBytes(f.folder / "raw.txt", f.savedText, false);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.savedText.size()));
}
BENCHMARK(RawWrite)->Unit(benchmark::kMillisecond);

void RawWriteSynced(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) writeBytes(f.folder / "raw.txt", f.savedText, true);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.savedText.size()));
}
BENCHMARK(RawWriteSynced)->Unit(benchmark::kMillisecond);

LatinDictionary& loadedDictionary() {
    static std::unique_ptr<LatinDictionary> dictionary = [] {
        auto made = std::make_unique<LatinDictionary>(0);
        made->loadFromDisk(fixture().savedFile);
        return made;
    }();
    return *dictionary;
}

// The writer alone, into a file stream without a sync.
void SerializeToFile(benchmark::State& state) {
    const Fixture& f = fixture();
    LatinDictionary& dictionary = loadedDictionary();
    for (auto _ : state) {
        std::ofstream out(f.folder / "serialized.txt", std::ios::binary | std::ios::trunc);
        dictionary.serialize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.savedText.size()));
}
BENCHMARK(SerializeToFile)->Unit(benchmark::kMillisecond);

// The full crash-safe save: temporary file, sync, rename, folder sync.
void Persist(benchmark::State& state) {
    const Fixture& f = fixture();
    LatinDictionary& dictionary = loadedDictionary();
    dictionary.filePath = f.folder / "saved.txt";
    for (auto _ : state) dictionary.persistToDisk();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.savedText.size()));
}
BENCHMARK(Persist)->Unit(benchmark::kMillisecond);

// Console output plus a summary of the ratios the goals are about.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Single runs, or the median of repetitions.
            std::string name = run.benchmark_name();
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name != "median") continue;
                name = run.run_name.function_name;
            } else if (run.iterations == 0 || run.repetitions > 1) {
                continue;
            }
            seconds_[name] = run.GetAdjustedRealTime();
            cpuSeconds_[name] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        // Real-time ratios, and CPU-time ratios beside them (steadier on a busy machine).
        auto ratio = [&](const char* a, const char* b) {
            if (!seconds_.count(a) || !seconds_.count(b)) return;
            std::printf("%-18s / %-29s = %5.1f (CPU time: %5.1f)\n", a, b, seconds_[a] / seconds_[b],
                        cpuSeconds_[a] / cpuSeconds_[b]);
        };
        std::printf("\nFile: %zu bytes, %d words, %d n-grams\n", fixture().savedText.size(), wordCount,
                    bigramCount + trigramCount);
        ratio("Load", "RawReadAndSplit");
        ratio("LoadGeneratedOrder", "RawReadAndSplitGeneratedOrder");
        ratio("SerializeToFile", "RawWrite");
        ratio("Persist", "RawWriteSynced");
        std::fflush(stdout);
    }

  private:
    std::map<std::string, double> seconds_;
    std::map<std::string, double> cpuSeconds_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    fixture();  // generated before the first measurement
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(fixture().folder, ignored);
    return 0;
}
