// The language model's context totals over a mapped image: the image's share of a context's
// total is taken from the context's table (leaving out what lies below control keys) or, where
// the image cannot tell, walked; either way, and after the user's trie changes beside the
// image, each total is the number the walk over the same content loaded into a trie gives.
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image_fixture.hpp"
#include "nlp/core/ngrams.hpp"
#include "nlp/core/score_bounds.hpp"
#include "nlp/ranking/backoff_language_model.hpp"

namespace zyn::nlp {
namespace {

using ranking::BackoffLanguageModel;

// Every context level's totals, one row per level.
std::vector<std::vector<double>> totalsOf(TrieNode<>* root, const storage::View& view,
                                          const std::vector<const LatinDictionary*>& dictionaries,
                                          const std::vector<UniString>& context, bool reuse) {
    const BackoffLanguageModel model(root, view, dictionaries, context, -1.0, {}, 0, reuse);
    std::vector<std::vector<double>> out;
    for (std::size_t level = 0; level < model.levelCount(); ++level) {
        const auto totals = model.levelTotals(level);
        out.emplace_back(totals.begin(), totals.end());
    }
    return out;
}

TEST(ContextTotals, TheImagesShareIsWhatTheWalkOverTheTrieAddsUp) {
    std::size_t fromTables = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        const testing::DictionaryData data = testing::randomDictionary(seed, 40, 160, 0, 3);
        LatinDictionary source(1);
        testing::insertInto(source, data, testing::identityOrder(data));
        // What the image holds: the source as a save and a load keep it (scores clamped).
        const std::unique_ptr<LatinDictionary> text = testing::reloaded(source);
        const std::string bytes = buildDictionaryImage(source);

        // The contexts: every word of an n-gram, and every n-gram's first two words.
        std::set<std::vector<std::string>> contexts;
        for (const auto& ngram : data.ngrams) {
            contexts.insert({ngram.words[0]});
            contexts.insert({ngram.words[0], ngram.words[1]});
        }
        const std::vector<const LatinDictionary*> textDictionaries{text.get()};

        for (const bool verified : {true, false}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + (verified ? ", checksum verified" : ", not verified"));
            // The session's arrangement: an empty user dictionary in the trie, the image beside it.
            auto root = std::make_shared<TrieNode<>>();
            LatinDictionary user(0, root);
            LatinDictionary base(1, root);
            base.image = dictionaryImageFromBytes(bytes, verified);
            base.scoreSums = base.image->scoreSums();
            base.entryCounts = base.image->entryCounts();
            const std::vector<const LatinDictionary*> dictionaries{&user, &base};
            const storage::View view = storage::viewOf(dictionaries);
            for (const auto& words : contexts) {
                std::vector<UniString> context;
                for (const std::string& word : words) context.push_back(testing::clusters(word));
                const auto expected = totalsOf(text->root.get(), {}, textDictionaries, context, false);
                for (int pass = 0; pass < 2; ++pass) {  // the second takes them from the cache
                    const auto got = totalsOf(root.get(), view, dictionaries, context, true);
                    ASSERT_EQ(got.size(), expected.size());
                    for (std::size_t level = 0; level < got.size(); ++level) {
                        EXPECT_EQ(got[level][0], 0.0);
                        EXPECT_EQ(got[level][1], expected[level][0]) << words[0] << " level " << level;
                    }
                }
            }
            if (verified) {
                const DictionaryImage::Table table = base.image->continuations(base.image->context(0));
                if (base.image->contextCount() > 0 && base.image->tableShare(table).has_value()) ++fromTables;
            }
        }
    }
    // Both ways were taken: images whose control keys are all on the root's children, and
    // images with a control byte inside a word.
    EXPECT_GT(fromTables, 0u);
    EXPECT_LT(fromTables, 40u);
}

// A change of the user's trie beside the image is seen at once; the image's share is kept.
TEST(ContextTotals, TrainingTheUserBesideAnImageChangesOnlyTheUsersShare) {
    const std::string baseText = testing::header +
                                 "[words]\nthe\t100\ncat\t50\ndog\t40\n[ngrams]\n1,2\t7\n1,3\t5\n-2,1\t9\n";
    const std::unique_ptr<LatinDictionary> source = testing::loaded(baseText, 1);
    auto root = std::make_shared<TrieNode<>>();
    LatinDictionary user(0, root);
    const std::string userText = testing::header + "[words]\nthe\t3\nfox\t2\n[ngrams]\n1,2\t4\n";
    testing::loadText(user, userText);
    LatinDictionary base(1, root);
    base.image = dictionaryImageFromBytes(buildDictionaryImage(*source), true);
    base.scoreSums = base.image->scoreSums();
    base.entryCounts = base.image->entryCounts();
    const std::vector<const LatinDictionary*> dictionaries{&user, &base};
    const storage::View view = storage::viewOf(dictionaries);
    const std::vector<UniString> the{testing::clusters("the")};

    EXPECT_EQ(totalsOf(root.get(), view, dictionaries, the, true), (std::vector<std::vector<double>>{{4, 12}}));
    // The user's n-gram "the fox" grows, as a training makes it.
    std::vector<UniString> ngram{testing::clusters("the"), testing::clusters("fox")};
    TrieNode<>* node = algorithms::ngrams::findNgram(root.get(), 0, ngram);
    ASSERT_NE(node, nullptr);
    node->properties.at(0).ngram->absoluteScore = 10;
    recalculateScoreBounds(root.get());
    EXPECT_EQ(totalsOf(root.get(), view, dictionaries, the, true), (std::vector<std::vector<double>>{{10, 12}}));
}

}  // namespace
}  // namespace zyn::nlp
