// Walks, searches and destruction of very deep tries on a thread with a small stack: none of
// them may recurse once per trie level or once per n-gram level.
#include <gtest/gtest.h>
#include <pthread.h>

#include <exception>
#include <functional>
#include <memory>

#include "trie_fixture.hpp"

namespace zyn::nlp::testing {
namespace {

using namespace algorithms;

// With 262,144 bytes of stack and 200,000 trie levels, a recursive walk would have little more
// than one byte per level. The n-gram leaves about 26 bytes for each of its 10,000 words, so
// recursion per word would overflow as well.
constexpr std::size_t kSmallStack = 256 * 1024;
constexpr std::size_t kWordClusters = 200'000;
constexpr std::size_t kNgramWords = 10'000;

// Runs `body` on a new thread whose stack is `stackSize` bytes; rethrows what it threw.
void runOnSmallStack(std::size_t stackSize, const std::function<void()>& body) {
    // Lives on the caller's stack and is shared with the new thread by pointer. That holds because
    // the function joins the thread before it returns normally.
    struct Task {
        const std::function<void()>* body;
        std::exception_ptr error;
    } task{&body, nullptr};
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, stackSize), 0);
    pthread_t thread;
    // The result is kept and checked only after the attributes are destroyed, since a failing
    // ASSERT returns from the function at once.
    const int created = pthread_create(
        &thread, &attr,
        [](void* arg) -> void* {
            auto* t = static_cast<Task*>(arg);
            try {
                (*t->body)();
            } catch (...) {
                // An exception that left the thread's start function would end the whole process,
                // so it is stored and carried over to the caller.
                t->error = std::current_exception();
            }
            return nullptr;
        },
        &task);
    pthread_attr_destroy(&attr);
    ASSERT_EQ(created, 0);
    // The join must come before the read of the error: only then has the thread finished writing
    // it.
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    if (task.error) std::rethrow_exception(task.error);
}

// Everything the thread measures, checked on the main thread afterwards.
struct DeepResults {
    std::size_t forEachReports = 0, longestReported = 0;
    std::size_t wordReports = 0, wordLength = 0;
    std::size_t entryReports = 0, deepestLevel = 0;
    std::size_t ngramReports = 0;
    int ngramType = 0;
    bool entriesInLevelOrder = true;
    // The trie is destroyed before the main thread sees these node pointers, so they serve for
    // comparison only and must not be dereferenced there.
    std::vector<Node*> caseWord, caseNgram;
    Node* exactNgram = nullptr;
    Node* wordNode = nullptr;
    Node* ngramNode = nullptr;
    std::size_t wordAtLength = 0;
    std::size_t boundedEntries = 0;
};

TEST(DeepInput, WalkSearchAndDestroyOnSmallStack) {
    DeepResults r;
    runOnSmallStack(kSmallStack, [&r] {
        // Owned by a pointer so that the destruction can be triggered inside the thread, on the
        // small stack, and not after it.
        auto root = std::make_unique<Node>();
        // A word of 200,000 clusters, alternating a and b, with word properties at its end.
        UniString word(kWordClusters);
        for (std::size_t i = 0; i < kWordClusters; ++i) word[i] = i % 2 == 0 ? "a" : "b";
        Node* node = root.get();
        for (const auto& cluster : word) node = node->findOrCreate(cluster);
        node->properties[0].wordPropertiesOrCreate()->absoluteScore = 42;
        r.wordNode = node;

        // An n-gram of 10,000 two-cluster words.
        std::vector<UniString> ngram(kNgramWords, UniString{"x", "y"});
        // Starts with x, so it shares no node with the long word below a. Two clusters per word
        // and a separator between words make a path of 29,999 nodes.
        r.ngramNode = ngrams::insertNgram(root.get(), 0, ngram);

        std::vector<std::string> buffer;
        // No separator is passed as a key to stop at, so this walk runs through the whole n-gram
        // as well as the long word.
        root->forEach(buffer, 0, {}, [&](std::span<const std::string> path, Node*) {
            ++r.forEachReports;
            r.longestReported = std::max(r.longestReported, path.size());
        });
        words::forEachWord(root.get(), 0, [&](std::span<const std::string> w, Node*, WordEntryProperties*) {
            ++r.wordReports;
            r.wordLength = w.size();
        });
        std::vector<std::vector<std::string>> ngramBuffer;
        ranges::forEachEntryInternal(root.get(), 0, -1, -1, 1, ngramBuffer,
                                     [&](std::span<const std::vector<std::string>>, int level, Node*,
                                         EntryProperties*) {
                                         // The long word arrives at level 1 and so does the
                                         // n-gram's first word, which is why level 1 is left out
                                         // of the order check. After that each level must be one
                                         // above the deepest so far.
                                         ++r.entryReports;
                                         // The n-gram's entries come level after level.
                                         if (level > 1 && level != static_cast<int>(r.deepestLevel) + 1)
                                             r.entriesInLevelOrder = false;
                                         r.deepestLevel = std::max(r.deepestLevel, static_cast<std::size_t>(level));
                                     });
        // Reuses the buffer left by the full walk. The n-gram is a single chain with one entry per
        // level, so the range 9,000 to 9,001 gives two reports.
        ranges::forEachEntryInternal(root.get(), 0, 9'000, 9'001, 1, ngramBuffer,
                                     [&](std::span<const std::vector<std::string>>, int, Node*, EntryProperties*) {
                                         ++r.boundedEntries;
                                     });
        ngrams::forEachNgram(root.get(), 0, -1, -1,
                             [&](std::span<const std::vector<std::string>> words, EntryType type, Node*,
                                 NgramEntryProperties*) {
                                 // Only the last node of the n-gram has n-gram properties; the
                                 // 9,999 before it have empty records and are passed over.
                                 ++r.ngramReports;
                                 r.ngramType = type.value;
                                 EXPECT_EQ(words.size(), kNgramWords);
                             });

        UniString typed(kWordClusters);
        // Every a is typed as A, so the search has to use a case form other than the typed one at
        // each even position, 100,000 times in all.
        for (std::size_t i = 0; i < kWordClusters; ++i) typed[i] = i % 2 == 0 ? "A" : "b";
        r.caseWord = words::findWordIgnoringCase(root.get(), 0, typed);
        std::vector<UniString> typedNgram(kNgramWords, UniString{"X", "y"});
        r.caseNgram = ngrams::findNgramIgnoringCase(root.get(), 0, typedNgram);
        r.exactNgram = ngrams::findNgramOrNull(root.get(), 0, ngram);
        r.wordAtLength = other::wordAt(r.wordNode).size();
        // Frees the trie while still on the small stack, which makes the destructor part of the
        // test.
        root.reset();
    });

    EXPECT_EQ(r.forEachReports, 1 + kNgramWords);  // the word and every word node of the n-gram
    EXPECT_EQ(r.longestReported, kWordClusters);
    EXPECT_EQ(r.wordReports, 1u);
    EXPECT_EQ(r.wordLength, kWordClusters);
    EXPECT_EQ(r.entryReports, 1 + kNgramWords);
    EXPECT_EQ(r.deepestLevel, kNgramWords);
    EXPECT_TRUE(r.entriesInLevelOrder);
    EXPECT_EQ(r.boundedEntries, 2u);
    EXPECT_EQ(r.ngramReports, 1u);
    EXPECT_EQ(r.ngramType, static_cast<int>(kNgramWords));
    EXPECT_EQ(r.caseWord, std::vector<Node*>{r.wordNode});
    EXPECT_EQ(r.caseNgram, std::vector<Node*>{r.ngramNode});
    EXPECT_EQ(r.exactNgram, r.ngramNode);
    EXPECT_EQ(r.wordAtLength, kWordClusters);
}

}  // namespace
}  // namespace zyn::nlp::testing
