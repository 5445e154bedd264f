// Faults of the file system, injected by the fault_shim library (loaded with LD_PRELOAD by the
// test's registration): a read error part-way through a dictionary file makes the load fail
// loudly instead of passing as the end of the file, and a save that fails at any of its steps
// leaves exactly the previous file and nothing beside it.
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "../latin/session_files.hpp"
#include "zynkey/zynkey.hpp"

namespace zyn::nlp {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Sets the shim's instructions for its lifetime.
class Fault {
  public:
    Fault(const std::string& path, const char* variable, const std::string& value) : variable_(variable) {
        ::setenv("ZYN_FAULT_PATH", path.c_str(), 1);
        ::setenv(variable, value.c_str(), 1);
    }
    ~Fault() {
        ::unsetenv(variable_);
        ::unsetenv("ZYN_FAULT_PATH");
    }
    Fault(const Fault&) = delete;
    Fault& operator=(const Fault&) = delete;

  private:
    const char* variable_;
};

std::set<std::string> filesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

class FileFaults : public ::testing::Test {
  protected:
    TempDir dir;
    std::string path;

    void SetUp() override {
        ASSERT_NE(::dlsym(RTLD_DEFAULT, "zyn_fault_shim_loaded"), nullptr)
            << "run with LD_PRELOAD naming the fault shim (ctest does)";
        // About 300 KB: many reads of the stream's buffer.
        std::string text = testing::dictionaryHeader + "[words]\n";
        for (int i = 0; i < 20000; ++i) text += "word" + std::to_string(100000 + i) + "\t" + std::to_string(1 + i % 50) + "\n";
        text += "[ngrams]\n1,2\t3\n";
        path = dir.write("user.zyndic", text);
    }
};

TEST_F(FileFaults, AReadErrorPartWayThroughALoadFails) {
    for (const long long after : {0LL, 100LL, 150000LL}) {
        SCOPED_TRACE(after);
        LatinDictionary dictionary(0);
        const Fault fault("user.zyndic", "ZYN_FAULT_READ_EIO_AFTER", std::to_string(after));
        try {
            dictionary.loadFromDisk(path);
            ADD_FAILURE() << "the load passed a read error as the end of the file";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        }
    }
    // Through the session: the slot stays empty, and without the fault the same file loads.
    LatinNlpSession session;
    {
        const Fault fault("user.zyndic", "ZYN_FAULT_READ_EIO_AFTER", "150000");
        EXPECT_THROW(session.loadDictionary(path, 0), std::runtime_error);
    }
    EXPECT_FALSE(session.isDictionaryAlreadyLoaded(path));
    session.loadDictionary(path, 0);
    EXPECT_TRUE(session.isDictionaryAlreadyLoaded(path));
}

// A read error that a retry gets past is no error: the whole file loads.
TEST_F(FileFaults, AReadErrorThatARetryGetsPastLoadsTheWholeFile) {
    using Reset = void (*)();
    const auto reset = reinterpret_cast<Reset>(::dlsym(RTLD_DEFAULT, "zyn_fault_shim_reset"));
    ASSERT_NE(reset, nullptr);
    reset();
    LatinDictionary dictionary(0);
    {
        const Fault fault("user.zyndic", "ZYN_FAULT_READ_EIO_AFTER", "100");
        const Fault times("user.zyndic", "ZYN_FAULT_READ_EIO_TIMES", "2");
        dictionary.loadFromDisk(path);
    }
    reset();
    EXPECT_EQ(dictionary.entryCounts[EntryType::word()], 20000);
}

// A user dictionary whose read error persists is not a file with bad lines: it is left as it
// is (nothing set aside), the session starts without its words, and a save fails while the
// error lasts; once the file reads again, the save keeps its words and the new training.
TEST_F(FileFaults, AUserDictionaryThatCannotBeReadIsLeftAsItIs) {
    const std::string before = TempDir::read(path);
    const std::string base = dir.write("base.txt", testing::dictionaryHeader + "[words]\nbanana\t2\n");
    const std::string config = dir.writeJson("c.json", testing::configJson(path, {base}));
    const std::set<std::string> files = filesIn(dir.path());
    LatinNlpSession session;
    {
        const Fault fault("user.zyndic", "ZYN_FAULT_READ_EIO_AFTER", "150000");
        try {
            session.loadConfigFromFile(config);
            ADD_FAILURE() << "no error";
        } catch (const UserDictionaryUnreadable& error) {
            EXPECT_NE(error.report().readFailure.find("Input/output error"), std::string::npos) << error.what();
            EXPECT_TRUE(error.report().keptAs.empty());
        }
        EXPECT_EQ(session.spell("banana", {}, 0).suggestionAttributes, 1) << "the base dictionaries load";
        session.train(session.state.dictionaries[0].get(), {"fresh", "words"}, 2);
        EXPECT_THROW(session.persistDictionary(0), std::runtime_error);
        EXPECT_THROW(session.state.dictionaries[0]->persistToDisk(), std::runtime_error);
    }
    EXPECT_EQ(TempDir::read(path), before) << "the file changed";
    EXPECT_EQ(filesIn(dir.path()), files) << "a file was set aside or left behind";
    // The error is gone: the save reads the file first and keeps both.
    session.persistDictionary(0);
    LatinDictionary saved(0);
    saved.loadFromDisk(path);
    EXPECT_EQ(saved.entryCounts[EntryType::word()], 20002);
    EXPECT_NE(saved.root->findOrNull(std::vector<std::string>{"f", "r", "e", "s", "h"}), nullptr);
    EXPECT_EQ(filesIn(dir.path()), files);
}

// On a file system without hard links, a user dictionary with a line left out is kept aside as
// a copy of the same bytes, and loading it again finds that copy instead of making another.
TEST_F(FileFaults, WithoutHardLinksTheFileIsKeptAsACopy) {
    std::string broken = TempDir::read(path);
    broken.insert(broken.find("[ngrams]"), "lost\tlots\n");
    dir.write("user.zyndic", broken);
    const std::string base = dir.write("base.txt", testing::dictionaryHeader + "[words]\nbanana\t2\n");
    const std::string config = dir.writeJson("c.json", testing::configJson(path, {base}));
    const Fault fault("user.zyndic", "ZYN_FAULT_STEP", "link");
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        LatinNlpSession session;
        try {
            session.loadConfigFromFile(config);
            ADD_FAILURE() << "no error";
        } catch (const UserDictionaryUnreadable& error) {
            EXPECT_EQ(error.report().keptAs, path + ".unreadable");
            EXPECT_EQ(error.report().skippedLineCount, 1u);
        }
        EXPECT_EQ(TempDir::read(path + ".unreadable"), broken);
        EXPECT_EQ(std::filesystem::hard_link_count(path), 1u) << "a link, not a copy";
        EXPECT_FALSE(std::filesystem::exists(path + ".unreadable-2"));
        EXPECT_EQ(session.state.dictionaries[0]->entryCounts[EntryType::word()], 20000);
    }
}

TEST_F(FileFaults, ASaveFailingAtAnyStepLeavesExactlyTheOldFile) {
    const std::string before = TempDir::read(path);
    const std::set<std::string> files = filesIn(dir.path());
    for (const char* step : {"open", "fchmod", "write", "fsync", "close", "rename"}) {
        SCOPED_TRACE(step);
        LatinNlpSession session;
        session.loadDictionary(path, 0);
        session.train(session.state.dictionaries[0].get(), {"changed", "content"}, 2);
        {
            const Fault fault("user.zyndic", "ZYN_FAULT_STEP", step);
            EXPECT_THROW(session.persistDictionary(0), std::runtime_error);
        }
        EXPECT_EQ(TempDir::read(path) == before, true) << "the previous file changed";
        EXPECT_EQ(filesIn(dir.path()), files) << "a file was left behind";
    }
    // The shim touches nothing unasked: the same save then goes through.
    LatinNlpSession session;
    session.loadDictionary(path, 0);
    session.train(session.state.dictionaries[0].get(), {"changed"}, 1);
    session.persistDictionary(0);
    EXPECT_NE(TempDir::read(path), before);
    EXPECT_EQ(filesIn(dir.path()), files);
}

}  // namespace
}  // namespace zyn::nlp
