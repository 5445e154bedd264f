// The in-process rows of scripts/bench.sh, on the bundled English data and configuration and on
// generated dictionaries. One section per run (each in a fresh process, so that memory
// figures are not disturbed by earlier sections):
//
//   memory          resident memory of a session with the bundled data, against the bytes the
//                   trie's nodes and records need by their types' sizes
//   replay          the keystroke replay of nextword-dev.txt: for each word of each sentence,
//                   one suggest call per typed prefix of whole grapheme clusters, with the
//                   sentence's previous words as context; suggestionLimit 8, ngramLimit 3 (the
//                   zynkey tool's defaults); wall-clock microseconds per call
//   load            loading the bundled base dictionary and generated dictionaries of 10k,
//                   100k and 300k words (three n-grams per word), beside reading the same file
//                   and splitting it into lines and tab-separated fields
//   save            saving a generated user dictionary of 20,000 words (and 20,000 bigrams)
//                   alone, beside a generated base dictionary of 10k words and of 100k words
//   first           opening a session to its first suggestion, over the text file and over
//                   its image
//   spell           spelling the development misspellings in process, milliseconds per word
//   images          two sessions, each mapping an image of its own, the replay typed into one:
//                   the resident pages of each image's mapping
//   equivalence     the replay and the misspellings answered over the text file and over its
//                   image: the calls whose answers differ
//
// --image makes the sessions of memory, replay, spell and call map the bundled base
// dictionary's image (compiled into the run's folder first) instead of loading the text file.
//
// Every timing is the median of --runs=N repetitions (default 5). Arguments: SECTION
// [--runs=N] [--sentences=N]. The development data is read from ZYN_BENCH_SOURCE_DIR/../shared/
// eval or /work/shared/eval.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "bench_data.hpp"
#include "zynkey/zynkey.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zyn;
using namespace zyn::nlp;
using Clock = std::chrono::steady_clock;

int runs = 5;
std::size_t sentenceLimit = 1000;
// --image: sessions map the bundled base dictionary's image (compiled from the text file into
// the run's folder before anything is measured) instead of loading the text file.
bool useImage = false;
// --candidate-search=MARGIN,EXPANSIONS: the ranking's own candidate search switched on in the
// benchmark's copy of the bundled configuration (empty: the configuration as bundled).
std::string candidateSearch;

const fs::path sourceDir = ZYN_BENCH_SOURCE_DIR;

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The median over `runs` calls of `timed`, which returns milliseconds.
double medianOf(const std::function<double()>& timed) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) times.push_back(timed());
    return median(times);
}

// The process's peak resident memory (VmHWM), KiB.
long peakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

// The resident KiB of the mappings of `file` (from /proc/self/smaps).
long mappedResidentKiB(const fs::path& file) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    const std::string name = fs::canonical(file).string();
    bool inside = false;
    long kib = 0;
    while (std::getline(smaps, line)) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') != std::string::npos &&
            line.find(' ') < line.find(':')) {
            inside = line.size() >= name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0;
            continue;
        }
        if (inside && line.rfind("Rss:", 0) == 0) kib += std::atol(line.c_str() + 4);
    }
    return kib;
}

long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Folder {
    fs::path path = fs::temp_directory_path() / ("zyn-bundled-bench-" + std::to_string(::getpid()));
    Folder() { fs::create_directories(path); }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

const fs::path bundledText = sourceDir / "data" / "en" / "en-base.zyndic";

// The bundled base dictionary's image: the one the build compiled, else compiled into `folder`
// (once per folder). Compiling here loads the text file, whose freed heap then stays resident
// in this process: the resident figures of such a run are not an image's.
fs::path bundledImage(const fs::path& folder) {
    const fs::path built = ZYN_BENCH_BUNDLED_IMAGE;
    if (fs::exists(built)) return built;
    const fs::path image = folder / "en-base.image";
    if (!fs::exists(image)) {
        std::printf("(no %s: the image is compiled in this process, resident figures include the text load)\n",
                    built.c_str());
        LatinDictionary source(1);
        source.loadFromDisk(bundledText);
        writeDictionaryImage(source, image);
    }
    return image;
}

// The bundled configuration with `base` as its base dictionary and an empty user dictionary in
// `folder`; returns the configuration's path.
fs::path bundledConfig(const fs::path& folder, const fs::path& base, const std::string& name = "config") {
    const fs::path user = folder / (name + "-user.zyndic");
    {
        std::ofstream out(user, std::ios::binary);
        LatinDictionary(0).serialize(out);
    }
    nlohmann::json config = nlohmann::json::parse(std::ifstream(sourceDir / "data" / "en" / "config.json"));
    config["baseDictionaries"] = {base.string()};
    config["userDictionary"] = user.string();
    if (!candidateSearch.empty()) {
        const std::size_t comma = candidateSearch.find(',');
        config["predictionWeights"]["ranking"]["candidateSearch"] = {
            {"margin", std::stod(candidateSearch.substr(0, comma))},
            {"maxExpansions", comma == std::string::npos ? 0 : std::stol(candidateSearch.substr(comma + 1))}};
    }
    const fs::path configPath = folder / (name + ".json");
    std::ofstream(configPath) << config.dump(2);
    return configPath;
}

// A session as a new user gets it: the bundled configuration and base dictionary (its image
// with --image), an empty user dictionary in `folder`.
std::unique_ptr<LatinNlpSession> bundledSession(const fs::path& folder) {
    const fs::path configPath = bundledConfig(folder, useImage ? bundledImage(folder) : bundledText);
    auto session = std::make_unique<LatinNlpSession>();
    session->loadConfigFromFile(configPath);
    return session;
}

// Reads the file and splits it into lines and tab-separated fields: the least a loader does.
double rawReadAndSplit(const fs::path& path) {
    const auto start = Clock::now();
    std::ifstream file(path);
    std::string line;
    std::vector<std::string_view> parts;
    std::size_t fields = 0;
    while (std::getline(file, line)) {
        parts.clear();
        std::size_t at = 0;
        while (true) {
            const std::size_t tab = line.find('\t', at);
            parts.emplace_back(line.data() + at, (tab == std::string::npos ? line.size() : tab) - at);
            if (tab == std::string::npos) break;
            at = tab + 1;
        }
        fields += parts.size();
    }
    const double ms = millisSince(start);
    if (fields == 0) std::printf("(empty file %s)\n", path.c_str());
    return ms;
}

// Loads `path` into a new dictionary over a new trie; the teardown is not timed.
double timedLoad(const fs::path& path) {
    auto dictionary = std::make_unique<LatinDictionary>(1);
    const auto start = Clock::now();
    dictionary->loadFromDisk(path);
    const double ms = millisSince(start);
    dictionary.reset();
    return ms;
}

// A dictionary file of `words` words of 2 to 12 letters (one in seven with a letter outside
// ASCII), 2 bigrams and 1 trigram per word over random words, and `seed` for its own words.
std::string generatedDictionary(int words, int seed, const std::string& prefix = "") {
    std::mt19937 random(static_cast<unsigned>(seed));
    static const char* const letters = "abcdefghijklmnopqrstuvwxyz";
    const std::vector<std::string> accented = {"é", "ü", "ß", "ñ", "ø", "ç", "à", "ö"};
    std::uniform_int_distribution<int> length(2, 12);
    std::uniform_int_distribution<int> letter(0, 25);
    std::uniform_int_distribution<std::size_t> accent(0, accented.size() - 1);
    std::uniform_int_distribution<int> percent(0, 99);
    std::geometric_distribution<int> score(0.01);
    std::uniform_int_distribution<int> wordId(1, words);
    std::set<std::string> seen;
    std::string text = std::string("#~schema: ") + LatinDictionary::supportedSchema + "\n#~encoding: utf-8\n\n[words]\n";
    while (static_cast<int>(seen.size()) < words) {
        std::string word = prefix;
        const int n = length(random);
        const bool withAccent = percent(random) < 15;
        for (int i = 0; i < n; ++i) {
            if (withAccent && i == n / 2) {
                word += accented[accent(random)];
            } else {
                word += letters[letter(random)];
            }
        }
        if (!seen.insert(word).second) continue;
        text += word + "\t" + std::to_string(score(random)) + "\n";
    }
    text += "\n[ngrams]\n";
    std::set<std::pair<int, int>> bigrams;
    std::vector<std::pair<int, int>> bigramList;
    while (static_cast<int>(bigrams.size()) < 2 * words) {
        const std::pair<int, int> pair{wordId(random), wordId(random)};
        if (!bigrams.insert(pair).second) continue;
        bigramList.push_back(pair);
        text += std::to_string(pair.first) + "," + std::to_string(pair.second) + "\t" + std::to_string(score(random)) + "\n";
    }
    std::uniform_int_distribution<std::size_t> bigramIndex(0, bigramList.size() - 1);
    std::set<std::tuple<int, int, int>> trigrams;
    while (static_cast<int>(trigrams.size()) < words) {
        const auto [a, b] = bigramList[bigramIndex(random)];
        const int c = wordId(random);
        if (!trigrams.insert({a, b, c}).second) continue;
        text += std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + "\t" + std::to_string(score(random)) + "\n";
    }
    return text;
}

void memorySection() {
    Folder folder;
    const long before = residentKiB();
    auto session = bundledSession(folder.path);
    const long after = residentKiB();
    // The bytes the trie's fields need by their types' sizes: each node, one child pointer
    // per node (every node but the root is a child), one map entry per record and its
    // properties blocks.
    std::size_t nodes = 0;
    std::size_t records = 0;
    std::size_t words = 0;
    std::size_t ngrams = 0;
    std::size_t shortcuts = 0;
    std::size_t longKeys = 0;
    std::vector<const TrieNode<>*> stack{session->state.root.get()};
    while (!stack.empty()) {
        const TrieNode<>* node = stack.back();
        stack.pop_back();
        ++nodes;
        if (node->key.size() > 15) longKeys += node->key.size() + 1;
        for (const auto& [id, record] : node->properties) {
            ++records;
            if (record.word) ++words;
            if (record.ngram) ++ngrams;
            if (record.shortcut) ++shortcuts;
        }
        for (const auto& child : node->children) stack.push_back(child.get());
    }
    // A map entry is a tree node: three links and a colour (32 bytes) and the key/value pair.
    const std::size_t mapEntry = 32 + sizeof(std::pair<const signed char, EntryProperties>);
    const double needed = static_cast<double>(nodes * (sizeof(TrieNode<>) + sizeof(void*)) + records * mapEntry +
                                              words * sizeof(WordEntryProperties) + ngrams * sizeof(NgramEntryProperties) +
                                              shortcuts * sizeof(ShortcutEntryProperties) + longKeys);
    const double resident = static_cast<double>(after - before) * 1024.0;
    std::printf("memory: %zu nodes, %zu records (%zu words, %zu n-grams, %zu shortcuts)\n", nodes, records, words, ngrams,
                shortcuts);
    std::printf("memory: resident growth while loading %.1f MB (%.1f bytes per node)\n", resident / 1e6,
                resident / static_cast<double>(nodes));
    std::printf("memory: the fields need %.1f MB (%.1f bytes per node); resident / needed %.2f\n", needed / 1e6,
                needed / static_cast<double>(nodes), resident / needed);
}

void replaySection() {
    Folder folder;
    const fs::path dir = zyn::bench::evalDir({"nextword-dev.txt"});
    if (dir.empty()) {
        std::printf("replay: skipped (development data not found)\n");
        return;
    }
    auto session = bundledSession(folder.path);
    std::vector<std::vector<std::string>> sentences;
    {
        std::ifstream in(dir / "nextword-dev.txt");
        std::string line;
        while (std::getline(in, line) && sentences.size() < sentenceLimit) {
            std::istringstream words(line);
            std::vector<std::string> sentence;
            std::string word;
            while (words >> word) sentence.push_back(word);
            if (!sentence.empty()) sentences.push_back(std::move(sentence));
        }
    }
    const SuggestionRequestFlags flags(8u | (3u << 8));
    // ZYN_BENCH_SLOWEST=N also lists the N slowest calls, to see which inputs make the tail.
    const char* slowestEnv = std::getenv("ZYN_BENCH_SLOWEST");
    const std::size_t slowestShown = slowestEnv != nullptr ? std::strtoul(slowestEnv, nullptr, 10) : 0;
    struct Call {
        double micros;
        std::string typed;
        std::string previous;
    };
    std::vector<Call> calls;
    std::vector<double> micros;
    std::vector<std::unique_ptr<SuggestionCandidate>> results;
    for (const auto& sentence : sentences) {
        std::vector<std::string> previous;
        for (const std::string& word : sentence) {
            UniString clusters;
            str::toUniString(word, clusters, "");
            std::string prefix;
            for (const std::string& cluster : clusters) {
                prefix += cluster;
                const auto start = Clock::now();
                session->suggest(prefix, previous, flags, results);
                micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
                if (slowestShown > 0) calls.push_back({micros.back(), prefix, previous.empty() ? "" : previous.back()});
            }
            previous.push_back(word);
        }
    }
    std::sort(micros.begin(), micros.end());
    double sum = 0;
    for (double m : micros) sum += m;
    const std::size_t n = micros.size();
    std::printf("replay: %zu sentences, %zu suggest calls\n", sentences.size(), n);
    std::printf("replay: per call mean %.0f us, median %.0f us, p99 %.0f us, max %.0f us\n", sum / static_cast<double>(n),
                micros[n / 2], micros[std::min(n - 1, n * 99 / 100)], micros.back());
    std::printf("replay: resident memory afterwards %.1f MB, peak %.1f MB (%s)\n", residentKiB() / 1024.0,
                peakResidentKiB() / 1024.0, useImage ? "image" : "text file");
    std::sort(calls.begin(), calls.end(), [](const Call& a, const Call& b) { return a.micros > b.micros; });
    for (std::size_t i = 0; i < std::min(slowestShown, calls.size()); ++i) {
        std::printf("replay: slow call %.0f us: '%s' after '%s'\n", calls[i].micros, calls[i].typed.c_str(),
                    calls[i].previous.c_str());
    }
}

void loadSection() {
    Folder folder;
    const fs::path bundled = sourceDir / "data" / "en" / "en-base.zyndic";
    const double raw = medianOf([&] { return rawReadAndSplit(bundled); });
    const double load = medianOf([&] { return timedLoad(bundled); });
    std::printf("load: bundled base dictionary (%.1f MB): load %.1f ms, raw read-and-split %.1f ms, ratio %.1f\n",
                static_cast<double>(fs::file_size(bundled)) / 1e6, load, raw, load / raw);
    double perWordSmall = 0;
    for (const int words : {10000, 100000, 300000}) {
        const fs::path file = folder.path / ("generated-" + std::to_string(words) + ".zyndic");
        std::ofstream(file, std::ios::binary) << generatedDictionary(words, 4242);
        const double r = medianOf([&] { return rawReadAndSplit(file); });
        const double l = medianOf([&] { return timedLoad(file); });
        const double perWord = l / words * 1000.0;
        if (words == 10000) perWordSmall = perWord;
        std::printf("load: %d words, %d n-grams (%.1f MB): load %.1f ms, raw read-and-split %.1f ms, ratio %.1f; "
                    "%.2f us per word (%.2f times the 10k figure)\n",
                    words, 3 * words, static_cast<double>(fs::file_size(file)) / 1e6, l, r, l / r, perWord,
                    perWord / perWordSmall);
    }
}

void saveSection() {
    Folder folder;
    const fs::path userFile = folder.path / "user.zyndic";
    std::ofstream(userFile, std::ios::binary) << generatedDictionary(20000, 77, "u");
    const auto timedSave = [&](LatinDictionary& user) {
        return medianOf([&] {
            std::ostringstream out;
            const auto start = Clock::now();
            user.serialize(out);
            return millisSince(start);
        });
    };
    {
        LatinDictionary user(0);
        user.loadFromDisk(userFile);
        std::printf("save: 20,000-word user dictionary alone: %.1f ms\n", timedSave(user));
    }
    for (const int words : {10000, 100000}) {
        const fs::path baseFile = folder.path / ("base-" + std::to_string(words) + ".zyndic");
        std::ofstream(baseFile, std::ios::binary) << generatedDictionary(words, 4242);
        auto root = std::make_shared<TrieNode<>>();
        LatinDictionary base(1, root);
        base.loadFromDisk(baseFile);
        LatinDictionary user(0, root);
        user.loadFromDisk(userFile);
        std::printf("save: 20,000-word user dictionary beside a %d-word base: %.1f ms\n", words, timedSave(user));
    }
}

// Opening a session to its first suggestion ("hel", no context), in process: the bundled text
// file and its image, side by side, each the median of --runs fresh sessions (a session's
// teardown is not timed). The image is compiled before anything is timed.
void firstSection() {
    Folder folder;
    const fs::path textConfig = bundledConfig(folder.path, bundledText, "text");
    const fs::path imageConfig = bundledConfig(folder.path, bundledImage(folder.path), "image");
    const SuggestionRequestFlags flags(8u | (3u << 8));
    for (const auto& [name, config] : {std::pair{"text", textConfig}, std::pair{"image", imageConfig}}) {
        std::vector<double> opening;
        const double ms = medianOf([&, config = config] {
            auto session = std::make_unique<LatinNlpSession>();
            std::vector<std::unique_ptr<SuggestionCandidate>> results;
            const auto start = Clock::now();
            session->loadConfigFromFile(config);
            opening.push_back(millisSince(start));
            session->suggest("hel", {}, flags, results);
            const double elapsed = millisSince(start);
            if (results.empty()) std::printf("first: no suggestion\n");
            return elapsed;
        });
        std::printf("first: %s, open to first suggestion %.3f ms (opening %.3f ms)\n", name, ms, median(opening));
    }
}

// Spelling the development misspellings in process, one spell call each without context, at the
// bundled configuration: milliseconds per word (mean and median), after one warm-up pass.
void spellSection() {
    Folder folder;
    const fs::path dir = zyn::bench::evalDir({"misspellings-dev.tsv"});
    if (dir.empty()) {
        std::printf("spell: skipped (development data not found)\n");
        return;
    }
    auto session = bundledSession(folder.path);
    std::vector<std::string> words;
    std::ifstream in(dir / "misspellings-dev.tsv");
    std::string line;
    while (std::getline(in, line)) words.push_back(line.substr(0, line.find('\t')));
    const SuggestionRequestFlags flags(5u | (3u << 8));
    for (const std::string& word : words) session->spell(word, {}, flags);
    std::vector<double> millis;
    for (const std::string& word : words) {
        const auto start = Clock::now();
        session->spell(word, {}, flags);
        millis.push_back(millisSince(start));
    }
    double sum = 0;
    for (double m : millis) sum += m;
    std::printf("spell: %zu misspellings, per word mean %.3f ms, median %.3f ms (%s)\n", millis.size(),
                sum / static_cast<double>(millis.size()), median(millis), useImage ? "image" : "text file");
}

// Two language images in one process: two sessions, each mapping its own image (the bundled
// image under two names), and the keystroke replay typed into the first only. The resident
// pages of each image's mapping, after opening and after the replay: what an image costs is what
// its searches touch.
void imagesSection() {
    Folder folder;
    const fs::path dir = zyn::bench::evalDir({"nextword-dev.txt"});
    const fs::path first = bundledImage(folder.path);
    const fs::path second = folder.path / "second.image";
    fs::copy_file(first, second);
    LatinNlpSession a;
    LatinNlpSession b;
    a.loadConfigFromFile(bundledConfig(folder.path, first, "first"));
    b.loadConfigFromFile(bundledConfig(folder.path, second, "second"));
    std::printf("images: %.1f MB each; resident after opening: first %.2f MB, second %.2f MB\n",
                static_cast<double>(fs::file_size(first)) / 1e6, mappedResidentKiB(first) / 1024.0,
                mappedResidentKiB(second) / 1024.0);
    if (dir.empty()) return;
    std::ifstream in(dir / "nextword-dev.txt");
    std::string line;
    std::size_t calls = 0;
    std::vector<std::unique_ptr<SuggestionCandidate>> results;
    const SuggestionRequestFlags flags(8u | (3u << 8));
    for (std::size_t n = 0; n < sentenceLimit && std::getline(in, line); ++n) {
        std::istringstream words(line);
        std::vector<std::string> previous;
        std::string word;
        while (words >> word) {
            UniString clusters;
            str::toUniString(word, clusters, "");
            std::string prefix;
            for (const std::string& cluster : clusters) {
                prefix += cluster;
                a.suggest(prefix, previous, flags, results);
                ++calls;
            }
            previous.push_back(word);
        }
    }
    std::printf("images: after %zu suggest calls on the first: first %.2f MB resident, second %.2f MB\n", calls,
                mappedResidentKiB(first) / 1024.0, mappedResidentKiB(second) / 1024.0);
}

// Every call of the keystroke replay (each prefix, each next word) and every spelled dev
// misspelling, answered by a session over the text file and by one over its image: the number
// of calls whose answers (texts, order, confidence bits, auto-commit flags, spell results) differ,
// with an empty user dictionary and after training the first --sentences sentences.
void equivalenceSection() {
    Folder folder;
    const fs::path dir = zyn::bench::evalDir({"nextword-dev.txt", "misspellings-dev.tsv"});
    if (dir.empty()) {
        std::printf("equivalence: skipped (development data not found)\n");
        return;
    }
    LatinNlpSession text;
    LatinNlpSession image;
    text.loadConfigFromFile(bundledConfig(folder.path, bundledText, "text"));
    image.loadConfigFromFile(bundledConfig(folder.path, bundledImage(folder.path), "image"));
    std::vector<std::vector<std::string>> sentences;
    {
        std::ifstream in(dir / "nextword-dev.txt");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::vector<std::string> sentence;
            std::string word;
            while (words >> word) sentence.push_back(word);
            if (!sentence.empty()) sentences.push_back(std::move(sentence));
        }
    }
    std::vector<std::string> misspellings;
    {
        std::ifstream in(dir / "misspellings-dev.tsv");
        std::string line;
        while (std::getline(in, line)) misspellings.push_back(line.substr(0, line.find('\t')));
    }
    const SuggestionRequestFlags flags(8u | (3u << 8));
    const auto exact = [](double value) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%a", value);
        return std::string(buffer);
    };
    const auto answer = [&](LatinNlpSession& session, const std::string& word, const std::vector<std::string>& previous,
                            bool spell) {
        std::string out;
        if (spell) {
            const SpellingResult result = session.spell(word, previous, flags);
            out = std::to_string(result.suggestionAttributes);
            for (const std::string& s : result.suggestions) out += " " + s;
            return out;
        }
        std::vector<std::unique_ptr<SuggestionCandidate>> results;
        session.suggest(word, previous, flags, results);
        for (const auto& c : results) out += c->text + "=" + exact(c->confidence) + (c->isEligibleForAutoCommit ? "!" : "") + " ";
        return out;
    };
    const auto compare = [&](const char* when) {
        std::size_t calls = 0;
        std::size_t differ = 0;
        const auto check = [&](const std::string& word, const std::vector<std::string>& previous, bool spell) {
            ++calls;
            if (answer(text, word, previous, spell) != answer(image, word, previous, spell)) {
                if (differ++ < 5) std::printf("equivalence: differs: %s '%s'\n", spell ? "spell" : "suggest", word.c_str());
            }
        };
        for (const auto& sentence : sentences) {
            std::vector<std::string> previous;
            for (const std::string& word : sentence) {
                check("", previous, false);
                UniString clusters;
                str::toUniString(word, clusters, "");
                std::string prefix;
                for (const std::string& cluster : clusters) {
                    prefix += cluster;
                    check(prefix, previous, false);
                }
                check(word, previous, true);
                previous.push_back(word);
            }
        }
        for (const std::string& word : misspellings) check(word, {}, true);
        std::printf("equivalence: %s: %zu calls, %zu differ\n", when, calls, differ);
    };
    compare("empty user dictionary");
    for (std::size_t i = 0; i < sentences.size() && i < sentenceLimit; ++i) {
        text.train(text.state.dictionaries[0].get(), sentences[i], 3);
        image.train(image.state.dictionaries[0].get(), sentences[i], 3);
    }
    compare("after training");
}

}  // namespace

int main(int argc, char** argv) {
    std::string section = argc > 1 ? argv[1] : "";
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--runs=", 0) == 0) runs = std::max(1, std::atoi(arg.c_str() + 7));
        if (arg.rfind("--sentences=", 0) == 0) sentenceLimit = static_cast<std::size_t>(std::atol(arg.c_str() + 12));
        if (arg == "--image") useImage = true;
        if (arg.rfind("--candidate-search=", 0) == 0) candidateSearch = arg.substr(19);
    }
    if (section == "memory") {
        memorySection();
    } else if (section == "replay") {
        replaySection();
    } else if (section == "load") {
        loadSection();
    } else if (section == "save") {
        saveSection();
    } else if (section == "call") {
        // For profilers: call WORD [PREVIOUS...]: --runs=N suggest calls of WORD after the
        // previous words, with the replay's flags; prints the median and the suggestions.
        if (argc < 3) {
            std::fprintf(stderr, "usage: %s call WORD [PREVIOUS...] [--runs=N]\n", argv[0]);
            return 2;
        }
        Folder folder;
        auto session = bundledSession(folder.path);
        std::vector<std::string> previous;
        for (int i = 3; i < argc; ++i) {
            if (argv[i][0] != '-') previous.push_back(argv[i]);
        }
        const SuggestionRequestFlags flags(8u | (3u << 8));
        std::vector<std::unique_ptr<SuggestionCandidate>> results;
        std::vector<double> micros;
        for (int run = 0; run < runs; ++run) {
            results.clear();
            const auto start = Clock::now();
            session->suggest(argv[2], previous, flags, results);
            micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
        std::printf("call: median %.0f us over %d runs\n", median(micros), runs);
        for (const auto& candidate : results) std::printf("  %s\t%.6f\n", candidate->text.c_str(), candidate->confidence);
    } else if (section == "spell") {
        spellSection();
    } else if (section == "images") {
        imagesSection();
    } else if (section == "first") {
        firstSection();
    } else if (section == "equivalence") {
        equivalenceSection();
    } else if (section == "load-once") {
        // For profilers: one load of FILE (default: the generated 100k-word dictionary), no teardown.
        Folder folder;
        fs::path file = folder.path / "generated.zyndic";
        if (argc > 2 && argv[2][0] != '-') {
            file = argv[2];
        } else {
            std::ofstream(file, std::ios::binary) << generatedDictionary(100000, 4242);
        }
        auto* dictionary = new LatinDictionary(1);
        const auto start = Clock::now();
        dictionary->loadFromDisk(file);
        std::printf("load-once: %.1f ms\n", millisSince(start));
        std::fflush(stdout);
        std::error_code ignored;
        fs::remove_all(folder.path, ignored);
        std::_Exit(0);
    } else {
        std::fprintf(stderr,
                     "usage: %s memory|replay|load|save|call|first|spell|images|equivalence|load-once [--runs=N] [--sentences=N] "
                     "[--image] [--candidate-search=MARGIN,EXPANSIONS]\n",
                     argv[0]);
        return 2;
    }
    return 0;
}
