// Replays a fuzz target's checked-in seeds (tests/fuzz/corpus/<target>/): every file is one
// input, passed to the target exactly as libFuzzer would. A target reports a finding by
// aborting, so the file being replayed is printed first.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// The test is named after the target (ZYN_FUZZ_TARGET), so each target's replay is its own
// case in the test list.
#define ZYN_SEED_TEST_NAME(target) ZYN_SEED_TEST_NAME_(target)
#define ZYN_SEED_TEST_NAME_(target) TEST(FuzzSeeds, target)

ZYN_SEED_TEST_NAME(ZYN_FUZZ_TARGET) {
    const std::filesystem::path dir = ZYN_FUZZ_CORPUS_DIR;
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty()) << "no seeds in " << dir;
    for (const auto& file : files) {
        std::fprintf(stderr, "replaying %s\n", file.c_str());
        std::ifstream stream(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        ASSERT_TRUE(stream.good() || stream.eof()) << file;
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0) << file;
    }
}
