// Loading from and saving to files: the open failures, and crash-safe saving (permissions
// kept, links followed, failing writes leaving the previous file and no temporary file).
#include <csignal>
#include <stdexcept>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dictionary_fixture.hpp"

namespace zyn::nlp::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A dictionary whose text is about 60 kB.
std::unique_ptr<LatinDictionary> largeDictionary() {
    std::string text = "[words]\n";
    // The numbers make every word distinct, so none of the 5000 lines replaces another's score and
    // the saved text keeps its full size. Scores run from 0 to 96 and start over: word96 gets 96,
    // word97 gets 0.
    for (int i = 0; i < 5000; ++i) text += "word" + std::to_string(i) + "\t" + std::to_string(i % 97) + "\n";
    return loaded(text);
}

// stat follows links, so a link gives the mode of its target. The mask drops the file type bits: a
// regular file's 0100640 comes back as 0640. If stat fails, the failure is recorded and the zeroed
// struct gives 0.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

// Runs the action and returns the text of the std::runtime_error it throws, copied into a string
// because the exception ends with the handler. An action that throws nothing is recorded as a
// failure and gives an empty string; an exception of another type passes through to the caller.
std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    ADD_FAILURE() << "no std::runtime_error";
    return "";
}

TEST(LoadFromDiskTest, MissingFileThrowsAndKeepsFilePath) {
    ScratchFolder folder;
    LatinDictionary dictionary(0);
    // Set beforehand so that the last check can tell a path left alone from one overwritten by the
    // failed load.
    dictionary.filePath = "previous.txt";
    const fs::path missing = folder / "missing.txt";
    EXPECT_EQ(messageOf([&] { dictionary.loadFromDisk(missing); }), "Cannot open file '" + missing.string() + "'");
    EXPECT_EQ(dictionary.filePath, "previous.txt");
}

TEST(LoadFromDiskTest, LoadsAFileAndRemembersItsPath) {
    ScratchFolder folder;
    const fs::path path = folder / "user.txt";
    // The lines end in CR LF: the carriage return must spoil neither the section name nor the
    // score, which has to read as 2.
    writeFile(path, header + "[words]\r\nhi\t2\r\n");
    LatinDictionary dictionary(0);
    dictionary.loadFromDisk(path);
    EXPECT_EQ(dictionary.filePath, path);
    EXPECT_EQ(wordOf(dictionary, "hi")->absoluteScore, 2);
}

// A pipe cannot seek back to the first section line after the header: the content must be
// read all the same, with or without a header before it.
TEST(LoadFromDiskTest, LoadsFromAPipe) {
    for (const std::string& prefix : {header + "# a comment\n", std::string()}) {
        SCOPED_TRACE(prefix);
        ScratchFolder folder;
        const fs::path pipe = folder / "pipe";
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        // Opening a pipe blocks until the other end is opened too, so writing and loading on one
        // thread would hang. The writer gets its own thread and the load below is its reader.
        std::thread writer([&] { writeFile(pipe, prefix + "[words]\nhello\t5\nworld\t3\n[shortcuts]\nbrb\tbe right back\n"); });
        LatinDictionary dictionary(0);
        dictionary.loadFromDisk(pipe);
        // Joined before the first ASSERT: a failing ASSERT returns from the test, and destroying a
        // thread that is still joinable ends the process. The lambda also refers to locals of this
        // loop round.
        writer.join();
        ASSERT_NE(wordOf(dictionary, "hello"), nullptr);
        EXPECT_EQ(wordOf(dictionary, "hello")->absoluteScore, 5);
        EXPECT_EQ(wordOf(dictionary, "world")->absoluteScore, 3);
        EXPECT_EQ(recordOf(dictionary, "brb")->shortcut->expansion, "be right back");
    }
}

TEST(PersistToDiskTest, NeverLoadedDictionaryNamesTheEmptyPath) {
    LatinDictionary dictionary(0);
    EXPECT_EQ(messageOf([&] { dictionary.persistToDisk(); }), "Cannot open file ''");
}

TEST(PersistToDiskTest, SavesWhatSerializeWritesAndLeavesNoTemporaryFile) {
    ScratchFolder folder;
    const fs::path path = folder / "user.txt";
    writeFile(path, "[words]\nold\t1\n");
    LatinDictionary dictionary(0);
    dictionary.loadFromDisk(path);
    // Added in memory only, so the save has to write the loaded word and the new one together, not
    // just what the file held.
    loadText(dictionary, "[words]\nnew\t5\n");
    dictionary.persistToDisk();
    EXPECT_EQ(readFile(path), saved(dictionary));
    EXPECT_THAT(folder.entries(), ElementsAre("user.txt"));

    LatinDictionary again(0);
    again.loadFromDisk(path);
    EXPECT_EQ(saved(again), saved(dictionary));
}

TEST(PersistToDiskTest, KeepsPermissionBitsAndGivesNewFilesTheUsualMode) {
    ScratchFolder folder;
    const fs::path path = folder / "user.txt";
    writeFile(path, "");
    // 0640 differs from the 0644 that a new file gets under the common mask 022, so a replacement
    // that did not take over the old bits would show there.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    LatinDictionary dictionary(0);
    dictionary.loadFromDisk(path);
    dictionary.persistToDisk();
    EXPECT_EQ(modeOf(path), 0640u);

    // umask can be read only by setting it, so a throwaway value goes in and the next call puts
    // the old one back. With a mask of 022 the new file is expected to have 0666 & ~022 = 0644.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    dictionary.filePath = folder / "fresh.txt";
    dictionary.persistToDisk();
    EXPECT_EQ(modeOf(dictionary.filePath), 0666u & ~mask);
}

TEST(PersistToDiskTest, ReplacesTheFileALinkPointsToAndKeepsTheLink) {
    ScratchFolder folder;
    fs::create_directories(folder / "real");
    writeFile(folder / "real" / "dict.txt", "old");
    fs::create_symlink("real/dict.txt", folder / "link.txt");       // relative to the link's folder
    fs::create_symlink(folder / "link.txt", folder / "chain.txt");  // a link to a link
    auto dictionary = loaded("[words]\nlinked\t1\n");
    // The save has to go through both links, chain.txt to link.txt to real/dict.txt. Renaming a
    // new file onto the path as given would replace chain.txt itself and leave dict.txt with its
    // old text.
    dictionary->filePath = folder / "chain.txt";
    dictionary->persistToDisk();
    EXPECT_TRUE(fs::is_symlink(folder / "link.txt"));
    EXPECT_TRUE(fs::is_symlink(folder / "chain.txt"));
    EXPECT_EQ(readFile(folder / "real" / "dict.txt"), saved(*dictionary));
    EXPECT_THAT(folder.entries(), ElementsAre("chain.txt", "link.txt", "real"));

    // A dangling link: the file it names is created.
    fs::create_symlink("real/new.txt", folder / "dangling.txt");
    dictionary->filePath = folder / "dangling.txt";
    dictionary->persistToDisk();
    EXPECT_TRUE(fs::is_symlink(folder / "dangling.txt"));
    EXPECT_EQ(readFile(folder / "real" / "new.txt"), saved(*dictionary));
}

TEST(PersistToDiskTest, FailingWriteThrowsAndLeavesThePreviousFile) {
    ScratchFolder folder;
    const fs::path path = folder / "user.txt";
    writeFile(path, "previous content");
    auto dictionary = largeDictionary();
    dictionary->filePath = path;

    // Files may grow to 4 kB only: the write of the 60 kB text fails with EFBIG (instead of
    // the signal that would end the process), as on a full disk.
    struct rlimit previous {};
    // The limit holds for the whole process, so the old value is kept to be restored after the
    // save.
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = previous;
    // Only the soft limit is lowered. The hard limit stays, which lets an unprivileged process
    // raise the soft one again.
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The message is only stored here and checked after the limit and the signal handler are back,
    // so that the checks and later tests write files under normal conditions.
    const std::string message = messageOf([&] { dictionary->persistToDisk(); });
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_THAT(message, HasSubstr("'" + path.string() + "'"));
    EXPECT_EQ(readFile(path), "previous content");
    EXPECT_THAT(folder.entries(), ElementsAre("user.txt"));
}

TEST(PersistToDiskTest, FullDeviceThroughALinkThrowsAndKeepsTheLink) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    ScratchFolder folder;
    fs::create_symlink("/dev/full", folder / "full.txt");
    auto dictionary = largeDictionary();
    dictionary->filePath = folder / "full.txt";
    // Every write to /dev/full fails with ENOSPC, whose system text must follow the path. The path
    // named is the link the dictionary was given, not the device behind it.
    EXPECT_THAT(messageOf([&] { dictionary->persistToDisk(); }),
                HasSubstr("'" + dictionary->filePath.string() + "': No space left on device"));
    EXPECT_TRUE(fs::is_symlink(folder / "full.txt"));
    // The device must still be a device: a save that renamed a regular file over the link's target
    // would have replaced it, given the rights to do so.
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST(PersistToDiskTest, FolderWhereNoFileCanBeCreated) {
    // Even root cannot create files in /proc.
    LatinDictionary dictionary(0);
    dictionary.filePath = "/proc/self/zyn-dictionary.txt";
    EXPECT_EQ(messageOf([&] { dictionary.persistToDisk(); }), "Cannot open file '/proc/self/zyn-dictionary.txt'");
    // Nor can a folder be replaced by a file.
    ScratchFolder folder;
    dictionary.filePath = folder.path();
    EXPECT_EQ(messageOf([&] { dictionary.persistToDisk(); }), "Cannot open file '" + folder.path().string() + "'");
}

TEST(PersistToDiskTest, ReadOnlyFolderKeepsThePreviousFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "running as root: folder permissions do not stop root from writing";
    ScratchFolder folder;
    const fs::path path = folder / "user.txt";
    writeFile(path, "previous content");
    // 0500 allows listing and entering the folder but not creating, renaming or removing entries,
    // so the save cannot put a new file beside the old one.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0500), 0);
    auto dictionary = largeDictionary();
    dictionary->filePath = path;
    // The mode is put back right after the save, before any check, so that the folder's entries
    // can be removed again.
    const std::string message = messageOf([&] { dictionary->persistToDisk(); });
    ::chmod(folder.path().c_str(), 0700);
    EXPECT_EQ(message, "Cannot open file '" + path.string() + "'");
    EXPECT_EQ(readFile(path), "previous content");
    EXPECT_THAT(folder.entries(), ElementsAre("user.txt"));
}

TEST(PersistToDiskTest, WriterFailureLeavesThePreviousFileAndItsException) {
    ScratchFolder folder;
    const fs::path path = folder / "user.txt";
    writeFile(path, "previous content");
    // A writer that fails part-way, as any exception from the content's writing would.
    struct FailingDictionary : LatinDictionary {
        FailingDictionary() : LatinDictionary(0) {}
        void serializeContent(std::ostream& stream) override {
            // The words are written before the throw, so the stream already holds part of the
            // content when the save is broken off.
            serializeWords(stream);
            // std::out_of_range is not a std::runtime_error, so the test can tell this exception,
            // passed on unchanged, from one that the save raises or wraps itself.
            throw std::out_of_range("No such key");
        }
    };
    FailingDictionary failing;
    loadText(failing, "[words]\na\t1\n");
    // The save is started through the base class and reaches the failing writer by virtual
    // dispatch.
    LatinDictionary* dictionary = &failing;
    dictionary->filePath = path;
    EXPECT_THROW(dictionary->persistToDisk(), std::out_of_range);
    EXPECT_EQ(readFile(path), "previous content");
    EXPECT_THAT(folder.entries(), ElementsAre("user.txt"));
}

}  // namespace
}  // namespace zyn::nlp::testing
