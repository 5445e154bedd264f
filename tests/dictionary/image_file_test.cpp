// Dictionary image files: written crash-safely (a new file renamed over the old, so that a
// reader's mapping keeps the old bytes), opened with mmap, recognised by their magic, and
// read-only: a dictionary mapped from an image refuses every load, save and stream write.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "image_fixture.hpp"

namespace zyn::nlp::testing {
namespace {

namespace fs = std::filesystem;

const std::string sampleText =
    header + "[words]\nhello\t5\nworld\t3\tp\n[ngrams]\n1,2\t2\n[shortcuts]\nhw\thello world\n";

TEST(ImageFile, WriteOpenAndRecognise) {
    ScratchFolder dir;
    auto source = loaded(sampleText, 1);
    const fs::path path = dir.path() / "sample.zynimg";
    writeDictionaryImage(*source, path);
    const std::string bytes = readFile(path);
    EXPECT_TRUE(sameBytes(bytes, buildDictionaryImage(*source)));
    EXPECT_TRUE(isDictionaryImageFile(path));

    const auto image = openDictionaryImage(path);
    EXPECT_EQ(image->path(), path);
    EXPECT_EQ(image->fileSize(), bytes.size());
    EXPECT_EQ(imageContentOf(*image), trieContentOf(*reloaded(*source)));
    const auto unchecked = openDictionaryImage(path, false);
    EXPECT_EQ(imageContentOf(*unchecked), imageContentOf(*image));

    // A text dictionary, a missing file, an empty file and a folder are not images.
    writeFile(dir.path() / "text.zyndic", sampleText);
    writeFile(dir.path() / "empty", "");
    EXPECT_FALSE(isDictionaryImageFile(dir.path() / "text.zyndic"));
    EXPECT_FALSE(isDictionaryImageFile(dir.path() / "missing"));
    EXPECT_FALSE(isDictionaryImageFile(dir.path() / "empty"));
    EXPECT_FALSE(isDictionaryImageFile(dir.path()));
}

// The open errors name the file.
TEST(ImageFile, OpenErrors) {
    ScratchFolder dir;
    writeFile(dir.path() / "text.zyndic", sampleText);
    writeFile(dir.path() / "empty", "");
    writeFile(dir.path() / "magic-only", std::string(image::magic, 5));
    const struct {
        fs::path path;
        std::string message;
    } cases[] = {
        {dir.path() / "missing", "Cannot open file '" + (dir.path() / "missing").string() + "'"},
        {dir.path(), "Cannot open file '" + dir.path().string() + "': it is a folder"},
        {dir.path() / "text.zyndic", "Not a valid dictionary image '" + (dir.path() / "text.zyndic").string() +
                                         "': the file does not begin with the image magic"},
        {dir.path() / "empty", "Not a valid dictionary image '" + (dir.path() / "empty").string() +
                                   "': the file does not begin with the image magic"},
        {dir.path() / "magic-only", "Not a valid dictionary image '" + (dir.path() / "magic-only").string() +
                                        "': truncated: the file has 5 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        try {
            openDictionaryImage(c.path);
            ADD_FAILURE() << "opened";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

// A process that has the old image mapped keeps reading it while a new one replaces the file;
// the replaced file keeps its permission bits, and a link is followed, not replaced.
TEST(ImageFile, ReplacingKeepsMappedReadersAndPermissions) {
    ScratchFolder dir;
    const fs::path path = dir.path() / "base.zynimg";
    auto first = loaded(header + "[words]\nalpha\t1\n", 1);
    writeDictionaryImage(*first, path);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    fs::create_symlink(path, dir.path() / "link.zynimg");
    const auto mapped = openDictionaryImage(dir.path() / "link.zynimg");
    const auto before = imageContentOf(*mapped);

    auto second = loaded(header + "[words]\nbeta\t2\ngamma\t3\n", 1);
    writeDictionaryImage(*second, dir.path() / "link.zynimg");
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.zynimg"));
    EXPECT_EQ(imageContentOf(*mapped), before);
    EXPECT_NO_THROW(verifyDictionaryImage(*mapped));
    EXPECT_EQ(imageContentOf(*openDictionaryImage(path)), trieContentOf(*reloaded(*second)));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // No temporary file is left beside it.
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) files += entry.path().filename().string()[0] == '.';
    EXPECT_EQ(files, 0u);
}

TEST(ImageFile, WriteErrorsNameTheFileAndLeaveItAsItWas) {
    ScratchFolder dir;
    auto source = loaded(sampleText, 1);
    const fs::path folder = dir.path() / "locked";
    fs::create_directories(folder);
    writeDictionaryImage(*source, folder / "base.zynimg");
    const std::string before = readFile(folder / "base.zynimg");
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    if (::access(folder.c_str(), W_OK) == 0) {
        fs::permissions(folder, fs::perms::owner_all);
        GTEST_SKIP() << "running with rights that ignore folder permissions";
    }
    auto other = loaded(header + "[words]\nother\t1\n", 1);
    try {
        writeDictionaryImage(*other, folder / "base.zynimg");
        ADD_FAILURE() << "written";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot open file '" + (folder / "base.zynimg").string() + "'");
    }
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(readFile(folder / "base.zynimg"), before);
}

// A dictionary whose entries are in an image: every load, save and stream write is refused,
// naming the image, before anything changes; its frequency tables stay the image's.
TEST(ImageFile, ImageDictionariesAreReadOnly) {
    ScratchFolder dir;
    const fs::path path = dir.path() / "base.zynimg";
    auto source = loaded(sampleText, 1);
    writeDictionaryImage(*source, path);
    const std::string bytes = readFile(path);
    writeFile(dir.path() / "other.zyndic", header + "[words]\nother\t1\n");

    LatinDictionary dictionary(1);
    dictionary.image = openDictionaryImage(path);
    dictionary.filePath = path;
    dictionary.scoreSums = dictionary.image->scoreSums();
    dictionary.entryCounts = dictionary.image->entryCounts();
    const std::string message = "Dictionary image '" + path.string() + "' is read-only";
    const auto expectRefused = [&](const char* what, const std::function<void()>& call) {
        SCOPED_TRACE(what);
        try {
            call();
            ADD_FAILURE() << "not refused";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    };
    std::ostringstream out;
    expectRefused("persistToDisk", [&] { dictionary.persistToDisk(); });
    expectRefused("serialize", [&] { dictionary.serialize(out); });
    expectRefused("deserialize", [&] {
        std::istringstream in(sampleText);
        dictionary.deserialize(in);
    });
    expectRefused("loadFromDisk", [&] { dictionary.loadFromDisk(dir.path() / "other.zyndic"); });
    expectRefused("materializeDictionaryImage", [&] { materializeDictionaryImage(*dictionary.image, dictionary); });
    EXPECT_TRUE(out.str().empty());
    EXPECT_EQ(dictionary.filePath, path);
    EXPECT_TRUE(dictionary.root->children.empty());
    EXPECT_EQ(readFile(path), bytes);

    dictionary.recalculateAllFrequencyScores();
    dictionary.recalculateFrequencyScores(EntryType::word());
    EXPECT_EQ(dictionary.scoreSums, dictionary.image->scoreSums());
    EXPECT_EQ(dictionary.entryCounts, dictionary.image->entryCounts());

    // Its image can still be built again (from the image's entries) and turned back into text.
    EXPECT_TRUE(sameBytes(buildDictionaryImage(dictionary), bytes));
    LatinDictionary text(1);
    materializeDictionaryImage(*dictionary.image, text);
    EXPECT_EQ(trieContentOf(text), trieContentOf(*reloaded(*source)));
}

// The image the build compiles from the bundled text (<build>/data/en/en-base.zynimg): mapped, it
// passes every check and holds the text's frequency tables (in a cross build, as compiled by
// the target's own program under its emulator).
TEST(BundledImage, IsTheBundledDictionary) {
    const fs::path path = fs::path(ZYN_TEST_BINARY_DIR) / "data" / "en" / "en-base.zynimg";
    if (!fs::exists(path)) GTEST_SKIP() << "this build does not make the bundled image";
    const auto image = openDictionaryImage(path);
    EXPECT_NO_THROW(verifyDictionaryImage(*image));
    LatinDictionary text(1);
    text.loadFromDisk(fs::path(ZYN_TEST_SOURCE_DIR) / "data" / "en" / "en-base.zyndic");
    EXPECT_EQ(image->entryCounts(), text.entryCounts);
    EXPECT_EQ(image->scoreSums(), text.scoreSums);
}

}  // namespace
}  // namespace zyn::nlp::testing
