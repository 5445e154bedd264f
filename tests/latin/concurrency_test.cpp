// One session used from several threads as a keyboard uses it: readers ask for spell checks
// and suggestions while a writer trains, saves and reloads. Every answer a reader gets must be
// one that the same request gives when run alone on the session in the state before or after
// a change; any data race is reported when this runs under ThreadSanitizer.
//
// The writer's churn goes to slot 2, which requests do not consult: training and reloading it
// create trie nodes along the readers' paths (the words share their prefixes), so every read
// crosses the writer's changes, yet the expected answers stay those of the unchanged session.
// A second writer step trains the user dictionary once; from then on readers must see the
// answers of a session trained the same way, and never the old ones again.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "session_files.hpp"
#include "zynkey/zynkey.hpp"

namespace zyn::nlp {
namespace {

using testing::TempDir;

const std::string userFile = testing::dictionaryHeader +
                             "[words]\nthe\t10\ncat\t5\ndog\t4\nhello\t2\ncafé\t3\n"
                             "[ngrams]\n1,2\t3\n-2,1,3\t2\n";
const std::string baseFile = testing::dictionaryHeader +
                             "[words]\nthe\t50\ncat\t20\nworld\t30\nParis\t10\nhelicopter\t3\nlove\t8\n"
                             "catalogue\t4\nworldwide\t2\ndoghouse\t1\n"
                             "[ngrams]\n1,2\t5\n1,3\t2\n[shortcuts]\nbrb\tbe right back\n";
// Slot 2's two files: words that extend the readers' words, none of them a word read.
const std::string churnFileA = testing::dictionaryHeader + "[words]\nhellos\t1\ncatamaran\t2\nworldly\t1\n";
const std::string churnFileB = testing::dictionaryHeader + "[words]\ndogma\t1\nlovely\t3\nthermal\t1\n";
// What the writer trains into slot 2 between reloads.
const std::vector<std::vector<std::string>> churnSentences = {
    {"cataract", "helium", "worlds"}, {"thee", "doge", "loved"}, {"catnip", "Parisian", "hellfire"}};
// The one training of the user dictionary.
const std::vector<std::string> userSentence = {"the", "dog", "loves", "helicopters"};

struct Request {
    bool spell;
    std::string word;
    std::vector<std::string> previousWords;
    uint32_t flags;
};

const std::vector<Request> requests = {
    {true, "hello", {}, 5 | 2 << 8},       {true, "helo", {"the"}, 5 | 2 << 8},
    {true, "wrold", {}, 5 | 3 << 8},       {true, "caf", {}, 5},
    {true, "helicopters", {}, 5 | 2 << 8}, {true, "Paris", {}, 5},
    {false, "ca", {"the"}, 8 | 2 << 8},    {false, "", {"the"}, 8 | 3 << 8},
    {false, "wor", {}, 8 | 2 << 8},        {false, "hel", {"the", "dog"}, 8 | 3 << 8},
    {false, "lov", {"dog"}, 8 | 2 << 8},   {false, "brb", {}, 8 | 1 << 16},
};

// A request's whole answer as text: spell's attributes and corrections, or suggest's
// candidates with their confidences.
std::string answer(const LatinNlpSession& session, const Request& request) {
    std::string out;
    if (request.spell) {
        const SpellingResult result = session.spell(request.word, request.previousWords, request.flags);
        out = std::to_string(result.suggestionAttributes);
        for (const std::string& suggestion : result.suggestions) out += "|" + suggestion;
    } else {
        std::vector<std::unique_ptr<SuggestionCandidate>> results;
        session.suggest(request.word, request.previousWords, request.flags, results);
        for (const auto& candidate : results) out += candidate->text + "=" + std::to_string(candidate->confidence) + "|";
    }
    return out;
}

std::vector<std::string> answers(const LatinNlpSession& session) {
    std::vector<std::string> out;
    for (const Request& request : requests) out.push_back(answer(session, request));
    return out;
}

class Concurrency : public ::testing::Test {
  protected:
    TempDir dir;
    std::string churnA = dir.write("churn-a.txt", churnFileA);
    std::string churnB = dir.write("churn-b.txt", churnFileB);

    // A session on its own copies of the files, so that saving one session's files leaves the
    // other's untouched.
    std::unique_ptr<LatinNlpSession> makeSession(const std::string& name) {
        const std::string user = dir.write(name + "-user.txt", userFile);
        const std::string base = dir.write(name + "-base.txt", baseFile);
        auto session = std::make_unique<LatinNlpSession>();
        session->loadConfigFromFile(dir.writeJson(name + ".json", testing::configJson(user, {base})));
        return session;
    }
};

TEST_F(Concurrency, ReadersSeeTheAnswersOfASingleThreadedRun) {
    const std::unique_ptr<LatinNlpSession> session = makeSession("shared");
    session->loadDictionary(churnA, 2);
    const std::vector<std::string> before = answers(*session);

    const std::unique_ptr<LatinNlpSession> trained = makeSession("trained");
    trained->train(trained->state.dictionaries[0].get(), userSentence, 3);
    const std::vector<std::string> after = answers(*trained);
    ASSERT_NE(before, after) << "the user training must change some answer for the test to see it";

    std::atomic<bool> userTrained{false};
    std::atomic<bool> done{false};
    std::atomic<int> readersStarted{0};
    std::vector<std::string> failures[3];

    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&, r] {
            readersStarted.fetch_add(1);
            bool sawAfter = false;
            // Two more rounds once the writer is done, so every reader checks the final state.
            for (int extra = 0; extra < 2;) {
                if (done.load()) ++extra;
                const bool trainedBefore = userTrained.load();
                for (std::size_t i = 0; i < requests.size(); ++i) {
                    const std::size_t k = (i + static_cast<std::size_t>(r) * 5) % requests.size();
                    const std::string got = answer(*session, requests[k]);
                    const bool isBefore = got == before[k];
                    const bool isAfter = got == after[k];
                    if (isAfter && !isBefore) sawAfter = true;
                    if (trainedBefore && !isAfter) {
                        failures[r].push_back("request " + std::to_string(k) + " after the training: " + got);
                    } else if (!isBefore && !isAfter) {
                        failures[r].push_back("request " + std::to_string(k) + ": " + got);
                    } else if (sawAfter && !isAfter) {
                        failures[r].push_back("request " + std::to_string(k) + " went back: " + got);
                    }
                }
                (void)session->isDictionaryAlreadyLoaded(churnA);
            }
        });
    }

    while (readersStarted.load() < 3) std::this_thread::yield();
    for (int round = 0; round < 12; ++round) {
        // Slot pointers are read here only, on the one thread that also replaces them.
        session->train(session->state.dictionaries[2].get(), churnSentences[round % churnSentences.size()], 3);
        session->persistDictionary(2);
        session->loadDictionary(round % 2 == 0 ? churnB : churnA, 2);
        if (round == 6) {
            session->train(session->state.dictionaries[0].get(), userSentence, 3);
            userTrained.store(true);
        }
    }
    done.store(true);
    for (std::thread& reader : readers) reader.join();

    for (int r = 0; r < 3; ++r) {
        EXPECT_TRUE(failures[r].empty()) << "reader " << r << ": " << failures[r].size() << " wrong answers, first "
                                         << failures[r].front();
    }
    EXPECT_EQ(answers(*session), after);
}

// A base dictionary of 20,000 made-up words of two to four syllables, for requests that take
// long enough next to the gaps between them for the readers' holds to overlap all the time.
std::string syllableWords() {
    const std::vector<std::string> syllables = {"ka", "lo", "mi", "ne", "su", "ta", "ri", "po", "de", "ba",
                                                "che", "ist", "or", "un", "el", "am", "tra", "ver", "sol", "gu"};
    std::string text = testing::dictionaryHeader + "[words]\n";
    uint32_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
    for (int w = 0; w < 20000; ++w) {
        const uint32_t count = 2 + next() % 3;
        for (uint32_t k = 0; k < count; ++k) text += syllables[next() % syllables.size()];
        text += "\t" + std::to_string(1 + next() % 200) + "\n";
    }
    return text;
}

// Three threads ask for suggestions and spell checks back to back, as fast as they can, while
// a writer trains 1,000 sentences. A lock that lets readers in while a writer waits lets the
// writer in only when, by chance, no reader is inside, which here is after thousands of reader
// calls, or never. With a fair lock each training waits for the calls running when it asks,
// and the readers finish a few calls per training (1 to 20 where this was written, on 2 and
// on 15 cores). Both bounds are counts, which hold on any machine however loaded: the calls the
// readers finish while the writer trains (at most 500 per training on average; the readers
// stop at that budget, so that a starved writer still ends), and the reader calls any one
// training waited for (the lock counts them: at most the three that can be running when it
// asks). The times are printed beside the longest reader call.
TEST_F(Concurrency, AWriterIsNotStarvedByBusyReaders) {
    using Clock = std::chrono::steady_clock;
    const std::string user = dir.write("busy-user.txt", userFile);
    const std::string base = dir.write("busy-base.txt", syllableWords());
    LatinNlpSession session;
    session.loadConfigFromFile(dir.writeJson("busy.json", testing::configJson(user, {base})));
    LatinDictionary* userDictionary = session.state.dictionaries[0].get();
    // Short prefixes have many completions, and misspellings many corrections to weigh.
    const std::vector<Request> busy = {
        {false, "ka", {}, 8 | 2 << 8},          {true, "kalomineta", {}, 5 | 2 << 8},
        {false, "tra", {"the"}, 8 | 2 << 8},    {true, "sulotaz", {}, 5},
        {false, "mi", {}, 8 | 2 << 8},          {true, "amelunorx", {"cat"}, 5 | 2 << 8},
    };
    constexpr int trainings = 1000;
    constexpr long callsPerTraining = 500;

    std::atomic<bool> stop{false};
    std::atomic<int> readersStarted{0};
    std::atomic<long> readerCalls{0};
    std::atomic<long> callLimit{std::numeric_limits<long>::max()};
    Clock::duration longestCall[3] = {};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&, r] {
            readersStarted.fetch_add(1);
            std::vector<std::unique_ptr<SuggestionCandidate>> results;
            for (std::size_t i = static_cast<std::size_t>(r); !stop.load(std::memory_order_relaxed); ++i) {
                const Request& request = busy[i % busy.size()];
                const Clock::time_point start = Clock::now();
                if (request.spell) {
                    (void)session.spell(request.word, request.previousWords, request.flags);
                } else {
                    session.suggest(request.word, request.previousWords, request.flags, results);
                }
                longestCall[r] = std::max(longestCall[r], Clock::now() - start);
                if (readerCalls.fetch_add(1, std::memory_order_relaxed) + 1 >= callLimit.load(std::memory_order_relaxed)) {
                    stop.store(true);
                }
            }
        });
    }

    while (readersStarted.load() < 3) std::this_thread::yield();
    // Let the readers get going before the first training.
    const long warmUp = readerCalls.load() + 30;
    while (readerCalls.load() < warmUp) std::this_thread::yield();

    const std::vector<std::string> words = {"the", "cat", "dog", "hello", "world", "love", "Paris", "café"};
    const long callsBefore = readerCalls.load();
    callLimit.store(callsBefore + callsPerTraining * trainings);
    const auto started = Clock::now();
    for (int s = 0; s < trainings; ++s) {
        session.train(userDictionary, {words[s % 8], words[(s / 8) % 8], words[(s * 3 + 1) % 8]}, 3);
    }
    const auto trainingTime = Clock::now() - started;
    const long callsDuring = readerCalls.load() - callsBefore;
    const bool readersWentOn = !stop.load();
    stop.store(true);
    for (std::thread& reader : readers) reader.join();

    EXPECT_TRUE(readersWentOn) << "the readers finished " << callsPerTraining * trainings
                               << " calls before the writer finished its trainings";
    EXPECT_LE(callsDuring, callsPerTraining * trainings);
    const SessionLock::Snapshot lock = session.lockSnapshot();
    EXPECT_LE(lock.mostReadersAWriterWaitedFor, 3u);
    const auto us = [](auto d) { return std::chrono::duration<double, std::micro>(d).count(); };
    const double longestReaderCall = us(*std::max_element(std::begin(longestCall), std::end(longestCall)));
    std::printf("[ figures  ] 1000 trainings in %.0f ms beside %ld reader calls; a training waited for %zu reader "
                "calls and %.1f us at most, %.2f times the longest reader call (%.1f us)\n",
                us(trainingTime) / 1000, callsDuring, lock.mostReadersAWriterWaitedFor, us(lock.longestWriterWait),
                us(lock.longestWriterWait) / longestReaderCall, longestReaderCall);
}

// Saves of one slot from several threads at once are one at a time, and requests go on
// meanwhile: every save writes the same complete file.
TEST_F(Concurrency, SavesFromSeveralThreadsWriteTheWholeFile) {
    const std::unique_ptr<LatinNlpSession> session = makeSession("saves");
    session->train(session->state.dictionaries[0].get(), userSentence, 3);
    const std::vector<std::string> expected = answers(*session);
    session->persistDictionary(0);
    const std::string file = TempDir::read(session->state.dictionaries[0]->filePath);

    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                if (t % 2 == 0) {
                    session->persistDictionary(0);
                } else if (answers(*session) != expected) {
                    wrong.fetch_add(1);
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(TempDir::read(session->state.dictionaries[0]->filePath), file);
    EXPECT_THROW(session->persistDictionary(5), std::out_of_range);
}

}  // namespace
}  // namespace zyn::nlp

namespace zyn::nlp {
namespace {

// The running-text spell check and the session's listings read under the session's lock while
// training and shortcut changes write: the answers of words the writer does not touch stay
// those of the session alone.
TEST_F(Concurrency, TextSpellChecksAndListingsBesideTrainingAndShortcutChanges) {
    const std::unique_ptr<LatinNlpSession> session = makeSession("text");
    // Training goes to slot 2, which requests do not consult; the shortcuts to the user
    // dictionary, whose word frequencies they leave as they are.
    session->loadDictionary(churnA, 2);
    const SuggestionRequestFlags flags(5 | 2 << 8);
    const std::string text = "The cat sat. Helo wrold, PARIS!";
    const auto render = [&] {
        std::string out;
        for (const TextWordSpelling& w : spellText(*session, text, flags)) {
            out += w.word + ":" + std::to_string(w.result.suggestionAttributes);
            for (const std::string& s : w.result.suggestions) out += "," + s;
            out += " ";
        }
        return out;
    };
    const std::string alone = render();
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 200; ++i) {
            const std::string word = "zq" + std::string(1, static_cast<char>('a' + i % 26)) +
                                     std::string(1, static_cast<char>('a' + i / 26));
            session->train(session->state.dictionaries[2].get(), {word, "zz"}, 2);
            setShortcut(*session, word, "expansion " + word);
            if (i % 2 == 0) removeShortcut(*session, word);
        }
        done = true;
    });
    std::vector<std::thread> readers;
    std::atomic<int> mismatches{0};
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            while (!done) {
                if (render() != alone) ++mismatches;
                (void)listShortcuts(*session);
                (void)describeDictionaries(*session);
                (void)spellTextWord(*session, "Cat", {}, WordPosition::sentenceStart, flags);
            }
        });
    }
    writer.join();
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(listShortcuts(*session).size(), 1u + 100u);  // brb and every odd word's
}

}  // namespace
}  // namespace zyn::nlp
