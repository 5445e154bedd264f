// A process killed while saving must leave a file that loads and holds exactly the old or the
// new content: a child saves two dictionaries in turn, forever, and is killed with SIGKILL
// at random moments.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <random>
#include <thread>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "dictionary_fixture.hpp"

namespace zyn::nlp::testing {
namespace {

// About 45 kB of text, different for each seed.
std::unique_ptr<LatinDictionary> dictionaryWithSeed(int seed) {
    std::string text = "[words]\n";
    for (int i = 0; i < 3000; ++i) text += "w" + std::to_string(i * 7919 % 3001) + "\t" + std::to_string(i + seed) + "\n";
    text += "[ngrams]\n";
    for (int i = 1; i < 1500; ++i) text += std::to_string(i) + "," + std::to_string(i + 1) + "\t" + std::to_string(seed) + "\n";
    text += "[shortcuts]\nbrb\tbe right back " + std::to_string(seed) + "\n";
    return loaded(text);
}

// A kill stops the process, not the machine: what the file holds afterwards depends on the
// order of write and rename, not on syncs reaching the disk. A memory file system, where
// there is one, keeps the many saves of this test fast and their duration steady.
std::filesystem::path killTestParent() {
    std::error_code ec;
    if (std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0) return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

TEST(PersistKillTest, KilledSavesLeaveTheOldOrTheNewFile) {
    ScratchFolder folder(killTestParent());
    const auto path = folder / "user.txt";
    auto first = dictionaryWithSeed(1);
    auto second = dictionaryWithSeed(2);
    const std::string firstText = saved(*first);
    const std::string secondText = saved(*second);
    ASSERT_NE(firstText, secondText);
    // Both contents load and give themselves back, so a file holding either one loads.
    ASSERT_EQ(saved(*loaded(firstText)), firstText);
    ASSERT_EQ(saved(*loaded(secondText)), secondText);
    first->filePath = path;
    second->filePath = path;
    // Saved once by the parent first: its state (the source of temporary names included) is
    // what every child starts from.
    // The shortest of three saves measures how fast this build saves here.
    auto saveTime = std::chrono::microseconds::max();
    for (int i = 0; i < 3; ++i) {
        const auto before = std::chrono::steady_clock::now();
        first->persistToDisk();
        saveTime = std::min(saveTime, std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now() - before));
    }
    ASSERT_EQ(readFile(path), firstText);
    // Kills land within about two saves; every 25th wait lasts several saves, so that saves
    // complete and the content changes, however fast or slow this build and machine are.
    const int shortWait = std::max<int>(2000, static_cast<int>(3 * saveTime.count() / 2));
    const int longWait = std::max<int>(30000, static_cast<int>(6 * saveTime.count()));

    std::mt19937 random(20261220);
    std::uniform_int_distribution<int> delayMicroseconds(0, shortWait);
    constexpr int kills = 200;
    int sawFirst = 0;
    int sawSecond = 0;
    for (int kill = 0; kill < kills; ++kill) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Saves the second text, then the first, and so on until killed.
            try {
                for (int round = 0;; ++round) (round % 2 == 0 ? second : first)->persistToDisk();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "save failed in the child: %s\n", e.what());
                ::_exit(3);
            }
        }
        const int delay = kill % 25 == 24 ? longWait : delayMicroseconds(random);
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself, status " << status;

        const std::string content = readFile(path);
        if (content == firstText) {
            ++sawFirst;
        } else if (content == secondText) {
            ++sawSecond;
        } else {
            FAIL() << "after kill " << kill << " the file holds " << content.size() << " bytes of neither content";
        }
    }
    EXPECT_GT(sawSecond, 0) << "no save ever completed";
    RecordProperty("old_content_seen", sawFirst);
    RecordProperty("new_content_seen", sawSecond);
    // Temporary files of the killed saves stay behind (a kill allows no clean-up); the target
    // is never one of them.
    RecordProperty("temporary_files_left", static_cast<int>(folder.entries().size()) - 1);
}

}  // namespace
}  // namespace zyn::nlp::testing
