// A process killed while saving must leave a file that loads and holds exactly the old or the
// new content: a child saves two dictionaries in turn, forever, and is killed with SIGKILL
// at random moments.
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

TEST(PersistKillTest, KilledSavesLeaveTheOldOrTheNewFile) {
    ScratchFolder folder;
    const auto path = folder / "user.txt";
    auto first = dictionaryWithSeed(1);
    auto second = dictionaryWithSeed(2);
    const std::string firstText = saved(*first);
    const std::string secondText = saved(*second);
    ASSERT_NE(firstText, secondText);
    first->filePath = path;
    second->filePath = path;
    // Saved once by the parent first: its state (the source of temporary names included) is
    // what every child starts from.
    first->persistToDisk();
    ASSERT_EQ(readFile(path), firstText);

    std::mt19937 random(20261220);
    std::uniform_int_distribution<int> delayMicroseconds(0, 4000);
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
        // Now and then a longer wait, so that saves complete and the content really changes.
        const int delay = kill % 25 == 24 ? 30000 : delayMicroseconds(random);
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
        LatinDictionary reloaded(0);
        ASSERT_NO_THROW(reloaded.loadFromDisk(path));
        ASSERT_EQ(saved(reloaded), content);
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
