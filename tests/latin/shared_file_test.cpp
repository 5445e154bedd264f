// One user dictionary saved by two sessions (a keyboard and its settings screen, two processes
// of a host): every save merges with what the other saved since, so no trained word is lost,
// whichever order the saves come in. And nothing stays beside the file once the saves are done.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "nlp/dictionary/file_replacement.hpp"
#include "session_files.hpp"
#include "zynkey/zynkey.hpp"

namespace zyn::nlp {
namespace {

using testing::TempDir;

class SharedFile : public ::testing::Test {
  protected:
    TempDir dir;
    std::string configPath;
    std::string userPath;

    void SetUp() override {
        userPath = dir.write("user.txt", testing::dictionaryHeader + "[words]\nalready\t3\n");
        const std::string base = dir.write("base.txt", testing::dictionaryHeader + "[words]\nbanana\t2\n");
        configPath = dir.writeJson("c.json", testing::configJson(userPath, {base}));
    }

    std::unique_ptr<LatinNlpSession> open() const {
        auto session = std::make_unique<LatinNlpSession>();
        session->loadConfigFromFile(configPath);
        return session;
    }

    // The words of the user dictionary file as another session reads it.
    std::set<std::string> savedWords() const {
        LatinDictionary reader(0);
        reader.loadFromDisk(userPath);
        std::set<std::string> words;
        algorithms::words::forEachWord(reader.root.get(), 0, [&](std::span<const std::string> word, auto*, auto*) {
            std::string text;
            for (const std::string& cluster : word) text += cluster;
            words.insert(text);
        });
        return words;
    }

    static std::string word(char who, int round, int i) {
        return std::string(1, who) + "w" + std::to_string(round) + "x" + std::to_string(i);
    }

    // Trains `count` words of round `round` for `who`, as two-word sentences.
    static void trainRound(LatinNlpSession& session, char who, int round, int count) {
        for (int i = 0; i < count; i += 2) {
            session.train(session.state.dictionaries[0].get(), {word(who, round, i), word(who, round, i + 1)}, 2);
        }
    }

    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Two sessions in one process, saving in turn: each save comes after the other's, which the
// saving session never read.
TEST_F(SharedFile, TwoSessionsSavingInTurnLoseNoWord) {
    const auto keyboard = open();
    const auto settings = open();
    constexpr int rounds = 8;
    constexpr int perRound = 20;
    for (int round = 0; round < rounds; ++round) {
        trainRound(*keyboard, 'k', round, perRound);
        trainRound(*settings, 's', round, perRound);
        keyboard->persistDictionary(0);
        settings->persistDictionary(0);
    }
    // A forget in one session and a training of the same word in the other: each goes on top
    // of the file as it then is.
    settings->train(settings->state.dictionaries[0].get(), {"florbix"}, 1);
    settings->persistDictionary(0);
    EXPECT_EQ(keyboard->forget("already"), LatinNlpSession::ForgetOutcome::removed);
    keyboard->persistDictionary(0);

    const std::set<std::string> words = savedWords();
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < perRound; ++i) {
            EXPECT_TRUE(words.contains(word('k', round, i))) << word('k', round, i);
            EXPECT_TRUE(words.contains(word('s', round, i))) << word('s', round, i);
        }
    }
    EXPECT_TRUE(words.contains("florbix"));
    EXPECT_FALSE(words.contains("already"));
    EXPECT_EQ(words.size(), static_cast<std::size_t>(2 * rounds * perRound + 1));
    // The saving session holds what it saved: the other's words too.
    EXPECT_NE(keyboard->state.root->findOrNull(std::vector<std::string>{"f", "l", "o", "r", "b", "i", "x"}), nullptr);
    // The n-grams of both are kept as well, and each training counted once.
    LatinDictionary reader(0);
    reader.loadFromDisk(userPath);
    EXPECT_EQ(reader.entryCounts[EntryType::ngram(2)], 2 * rounds * perRound);
    EXPECT_EQ(entries(), (std::vector<std::string>{"base.txt", "c.json", "user.txt"})) << "no lock file stays";
}

// The same with a forked process: parent and child load, then save in lockstep, each after the
// other; every word of both is in the file at the end.
TEST_F(SharedFile, TwoProcessesSavingInTurnLoseNoWord) {
    constexpr int rounds = 10;
    constexpr int perRound = 20;
    int toChild[2];
    int toParent[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(toParent), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(toChild[1]);
        ::close(toParent[0]);
        int status = 0;
        try {
            const auto session = open();
            char token = 0;
            if (::write(toParent[1], "r", 1) != 1) std::_Exit(3);
            for (int round = 0; round < rounds; ++round) {
                if (::read(toChild[0], &token, 1) != 1) std::_Exit(4);  // the parent saved
                trainRound(*session, 'c', round, perRound);
                session->persistDictionary(0);
                if (::write(toParent[1], "s", 1) != 1) std::_Exit(5);
            }
        } catch (...) {
            status = 2;
        }
        std::_Exit(status);
    }
    ::close(toChild[0]);
    ::close(toParent[1]);
    const auto session = open();
    char token = 0;
    ASSERT_EQ(::read(toParent[0], &token, 1), 1);  // both have read the file now
    for (int round = 0; round < rounds; ++round) {
        trainRound(*session, 'p', round, perRound);
        session->persistDictionary(0);
        ASSERT_EQ(::write(toChild[1], "s", 1), 1);
        ASSERT_EQ(::read(toParent[0], &token, 1), 1);  // the child saved
    }
    ::close(toChild[1]);
    ::close(toParent[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    const std::set<std::string> words = savedWords();
    std::size_t missing = 0;
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < perRound; ++i) {
            missing += words.contains(word('p', round, i)) ? 0 : 1;
            missing += words.contains(word('c', round, i)) ? 0 : 1;
        }
    }
    EXPECT_EQ(missing, 0u) << "of " << 2 * rounds * perRound << " trained words";
    EXPECT_TRUE(words.contains("already"));
    EXPECT_EQ(entries(), (std::vector<std::string>{"base.txt", "c.json", "user.txt"}));
}

// A save whose file nobody else touched writes the dictionary as it is: no merge, so changes
// made to the records directly (not through the session's calls) are saved too.
TEST_F(SharedFile, ASaveOfAnUntouchedFileWritesTheDictionaryAsItIs) {
    const auto session = open();
    session->state.dictionaries[0]->root->findOrCreate("z")->properties[0].wordPropertiesOrCreate()->absoluteScore = 4;
    session->persistDictionary(0);
    session->persistDictionary(0);  // after its own save the file is still its own
    EXPECT_TRUE(savedWords().contains("z"));
    EXPECT_TRUE(savedWords().contains("already"));
}

// The saves take the lock file beside the user dictionary: while another process holds it, a
// save waits, and it reads the file only once it has the lock.
TEST_F(SharedFile, ASaveWaitsForTheLockAndMergesWhatTheHolderWrote) {
    const auto session = open();
    trainRound(*session, 'm', 0, 4);
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        {
            const detail::FileLock lock(userPath);
            // Another save, renamed over the file while the lock is held.
            const std::string text = testing::dictionaryHeader + "[words]\nalready\t3\nheld\t7\n";
            TempDir::read(userPath);
            const std::string temporary = userPath + ".other";
            {
                std::ofstream out(temporary);
                out << text;
            }
            std::filesystem::rename(temporary, userPath);
            if (::write(ready[1], "l", 1) != 1) std::_Exit(3);
            char token = 0;
            if (::read(release[0], &token, 1) != 1) std::_Exit(4);
        }
        std::_Exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char token = 0;
    ASSERT_EQ(::read(ready[0], &token, 1), 1);
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_EQ(::write(release[1], "g", 1), 1);
    });
    const auto start = std::chrono::steady_clock::now();
    session->persistDictionary(0);
    const auto waited = std::chrono::steady_clock::now() - start;
    releaser.join();
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_GE(waited, std::chrono::milliseconds(150)) << "the save did not wait for the lock";
    const std::set<std::string> words = savedWords();
    EXPECT_TRUE(words.contains("held"));
    EXPECT_TRUE(words.contains(word('m', 0, 3)));
    EXPECT_EQ(entries(), (std::vector<std::string>{"base.txt", "c.json", "user.txt"}));
}

}  // namespace
}  // namespace zyn::nlp
