// The library in the state it starts in on the phone: ICU without data of its own (a stand-in
// data library with an empty package is found first, ICU_DATA is unset) until the loader behind
// the JNI entry hands it a data file. Every case runs in its own process.
#include <link.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zynkey/zynkey.hpp>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// The path of the ICU data library this process has loaded.
std::string loadedIcuDataLibrary() {
    std::string found;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            const std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
            if (name.find("libicudata.so") != std::string::npos) *static_cast<std::string*>(out) = name;
            return 0;
        },
        &found);
    return found;
}

class NoIcuData : public ::testing::Test {
  protected:
    void SetUp() override {
        // Guard against passing vacuously with the system's data.
        ASSERT_EQ(std::getenv("ICU_DATA"), nullptr);
        ASSERT_THAT(loadedIcuDataLibrary(), StartsWith(ZYN_NO_ICU_DATA_DIR));
        dir_ = std::filesystem::temp_directory_path() /
               ("zyn-no-icu-data-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string writeFile(const std::string& name, const std::string& content) {
        const std::filesystem::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    static zyn::UniString clusters(const std::string& text) {
        zyn::UniString out{"stale"};
        zyn::str::toUniString(text, out, "");
        return out;
    }

    std::filesystem::path dir_;
};

TEST_F(NoIcuData, BeforeTheEntrySegmentationYieldsEmptyWords) {
    for (const std::string text : {"abc", "e\xCC\x81" "a", "\r\n", ""}) {
        EXPECT_THAT(clusters(text), IsEmpty()) << text;
    }
}

TEST_F(NoIcuData, BeforeTheEntryTitleCaseChangesNothing) {
    std::string text = "hello world";
    zyn::str::titlecase(text);
    EXPECT_EQ(text, "hello world");
    // Upper- and lower-casing need no loaded data: ICU's case properties are built into its
    // common library.
    text = "stra\xC3\x9F" "e";
    zyn::str::uppercase(text);
    EXPECT_EQ(text, "STRASSE");
}

TEST_F(NoIcuData, BeforeTheEntryTheBreakIteratorCacheStaysEmpty) {
    zyn::icuext::BreakIteratorCache cache;
    UErrorCode status = U_ZERO_ERROR;
    cache.init(icu::Locale::getRoot(), status);
    EXPECT_TRUE(U_FAILURE(status)) << u_errorName(status);
    EXPECT_EQ(cache.sentenceIterator, nullptr);
    EXPECT_EQ(cache.wordIterator, nullptr);
    EXPECT_EQ(cache.characterIterator, nullptr);
    int calls = 0;
    zyn::icuext::forEach(cache.characterIterator.get(), [&](int, int) { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST_F(NoIcuData, FilesThatAreNoDataPackageAreRefusedAndIcuStaysWithoutData) {
    struct Case {
        std::string what;
        std::string path;
        UErrorCode expected;
    };
    const std::vector<Case> cases = {
        {"missing file", (dir_ / "missing.dat").string(), U_FILE_ACCESS_ERROR},
        {"empty file", writeFile("empty.dat", ""), U_FILE_ACCESS_ERROR},
        {"directory", dir_.string(), U_FILE_ACCESS_ERROR},
        {"not a package", writeFile("text.dat", std::string(64, 'x')), U_INVALID_FORMAT_ERROR},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zyn::icuext::loadAndSetCommonData(c.path), c.expected) << c.what;
    }
    EXPECT_THAT(clusters("e\xCC\x81" "a"), IsEmpty());
}

TEST_F(NoIcuData, AfterTheEntrySegmentationAndTitleCaseWork) {
    ASSERT_EQ(zyn::icuext::loadAndSetCommonData(ZYN_ICU_DATA_FILE), U_ZERO_ERROR);
    EXPECT_THAT(clusters("e\xCC\x81" "a"), ElementsAre("e\xCC\x81", "a"));
    std::string text = "hello world";
    zyn::str::titlecase(text);
    EXPECT_EQ(text, "Hello World");

    zyn::icuext::BreakIteratorCache cache;
    UErrorCode status = U_ZERO_ERROR;
    cache.init(icu::Locale::getRoot(), status);
    ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    EXPECT_NE(cache.sentenceIterator, nullptr);
    EXPECT_NE(cache.wordIterator, nullptr);
    ASSERT_NE(cache.characterIterator, nullptr);
    cache.characterIterator->setText(icu::UnicodeString(u"ab"));
    std::vector<std::pair<int, int>> segments;
    zyn::icuext::forEach(cache.characterIterator.get(), [&](int start, int end) { segments.emplace_back(start, end); });
    EXPECT_THAT(segments, ElementsAre(std::pair(0, 1), std::pair(1, 2)));
}

}  // namespace
