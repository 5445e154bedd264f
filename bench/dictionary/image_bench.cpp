// Dictionary images of the bundled English dictionary (data/en/en-base.zyndic): building one
// from the loaded text, the body checksum's throughput, opening the file with and without the
// checksum, and opening it up to a first lookup (the word "hel" and its continuations), beside
// loading the text file. Page cache warm: the file was read just before.
//
// The counters: image_bytes (the file's size), and for the checksum bytes per second.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <zynkey/zynkey.hpp>

#include "nlp/dictionary/image_layout.hpp"

namespace {

namespace fs = std::filesystem;
using zyn::nlp::DictionaryImage;
using zyn::nlp::LatinDictionary;

struct Fixture {
    fs::path folder;
    fs::path text;
    fs::path image;
    std::string bytes;
    std::unique_ptr<LatinDictionary> dictionary;
};

Fixture& fixture() {
    static Fixture* made = [] {
        auto* f = new Fixture;
        f->text = fs::path(ZYN_BENCH_SOURCE_DIR) / "data" / "en" / "en-base.zyndic";
        f->folder = fs::temp_directory_path() / ("zyn-image-bench-" + std::to_string(::getpid()));
        fs::create_directories(f->folder);
        f->image = f->folder / "en-base.zynimg";
        f->dictionary = std::make_unique<LatinDictionary>(1);
        f->dictionary->loadFromDisk(f->text);
        f->bytes = zyn::nlp::buildDictionaryImage(*f->dictionary);
        std::ofstream(f->image, std::ios::binary).write(f->bytes.data(), static_cast<std::streamsize>(f->bytes.size()));
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(fixture().folder, ec);
        });
        return f;
    }();
    return *made;
}

void BuildImage(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(zyn::nlp::buildDictionaryImage(*f.dictionary));
    state.counters["image_bytes"] = static_cast<double>(f.bytes.size());
}
BENCHMARK(BuildImage)->Unit(benchmark::kMillisecond);

void Checksum(benchmark::State& state) {
    Fixture& f = fixture();
    const auto* data = reinterpret_cast<const unsigned char*>(f.bytes.data());
    for (auto _ : state) benchmark::DoNotOptimize(zyn::nlp::image::layout::checksum(data, f.bytes.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.bytes.size()));
}
BENCHMARK(Checksum)->Unit(benchmark::kMicrosecond);

void OpenWithChecksum(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(zyn::nlp::openDictionaryImage(f.image, true));
}
BENCHMARK(OpenWithChecksum)->Unit(benchmark::kMicrosecond);

void OpenWithoutChecksum(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(zyn::nlp::openDictionaryImage(f.image, false));
}
BENCHMARK(OpenWithoutChecksum)->Unit(benchmark::kMicrosecond);

// Open, then what a first keystroke reads: the path of "hel" and the continuations of "the".
void OpenToFirstLookup(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        auto image = zyn::nlp::openDictionaryImage(f.image, state.range(0) != 0);
        DictionaryImage::Node node = DictionaryImage::root;
        for (const char* key : {"h", "e", "l"}) node = image->findChild(node, key);
        uint64_t bound = image->scoreBound(node);
        DictionaryImage::Node the = DictionaryImage::root;
        for (const char* key : {"t", "h", "e"}) the = image->findChild(the, key);
        bound += image->continuations(the).size();
        benchmark::DoNotOptimize(bound);
    }
}
BENCHMARK(OpenToFirstLookup)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void LoadText(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        LatinDictionary dictionary(1);
        dictionary.loadFromDisk(f.text);
        benchmark::DoNotOptimize(dictionary.entryCounts);
    }
}
BENCHMARK(LoadText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
