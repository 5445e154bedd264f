// The noisy-channel ranking on small fixtures: the error model's edits as a table, the
// back-off language model with known and unknown previous words, the configuration key, and
// the ranking, auto-commit and running-text rules through a session.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "nlp/core/ngrams.hpp"
#include "nlp/core/score_bounds.hpp"
#include "nlp/dictionary/dictionary_image.hpp"
#include "nlp/latin/running_text.hpp"
#include "nlp/ranking/noisy_channel_ranker.hpp"
#include "session_files.hpp"
#include "zynkey/zynkey.hpp"

namespace zyn::nlp {
namespace {

using testing::TempDir;
using ranking::BackoffLanguageModel;
using ranking::ErrorScore;
using ranking::TouchErrorModel;
using ranking::collectOneEditWords;

UniString clusters(const std::string& text) {
    UniString word;
    str::toUniString(text, word, "");
    return word;
}

std::vector<const std::string*> pointers(const UniString& word) {
    std::vector<const std::string*> out;
    for (const std::string& g : word) out.push_back(&g);
    return out;
}

// Every weight distinct, so that a sum names the edits that made it.
RankingWeights distinctWeights() {
    RankingWeights w;
    w.enabled = true;
    w.substituteNeighbour = -1;
    w.substituteOther = -8;
    w.substituteVowel = -7;
    w.caseLowered = -0.5;
    w.caseRaised = -0.75;
    w.insertDoubled = -2;
    w.insertNeighbour = -3;
    w.insertOther = -4;
    w.insertVowel = -3.5;
    w.deleteLetter = -5;
    w.deleteVowel = -4.5;
    w.deleteDoubled = -4.25;
    w.deleteApostrophe = -0.25;
    w.transpose = -1.5;
    w.completionBase = -0.1;
    w.completionPerLetter = -0.01;
    w.backoff = -1;
    w.lmWeight = 1;
    w.typedWordBonus = 0;
    w.autoCommitPosterior = 0.5;
    return w;
}

KeyProximityChecker qwertyFragment() {
    KeyProximityChecker checker;
    checker.enabled = true;
    checker.mapping = {{"t", {"r", "y", "g"}}, {"e", {"w", "r", "d"}}, {"h", {"g", "j", "n"}}, {"n", {"b", "m", "h"}}};
    return checker;
}

struct ErrorCase {
    const char* typed;
    const char* candidate;
    bool allowCompletion;
    double expected;
    bool isCompletion;
};

TEST(TouchErrorModel, ChargesEachTouchEditOnce) {
    const RankingWeights weights = distinctWeights();
    const KeyProximityChecker checker = qwertyFragment();
    const ErrorCase cases[] = {
        {"the", "the", false, 0, false},
        {"rhe", "the", false, -1, false},        // a key next to t
        {"xhe", "the", false, -8, false},        // a key far from t
        {"tha", "the", false, -7, false},        // a vowel for a vowel
        {"i", "I", false, -0.5, false},          // the capital not typed
        {"The", "the", false, -0.75, false},     // a capital typed where none was meant
        {"thhe", "the", false, -2, false},       // the same key twice
        {"thre", "the", false, -3, false},       // an extra key next to the e
        {"thze", "the", false, -4, false},       // an extra key far from both
        {"te", "the", false, -5, false},         // a missing letter
        {"th", "the", false, -4.5, false},       // a missing vowel
        {"tehe", "the", false, -3.5, false},     // an extra vowel
        {"thex", "the", false, -4, false},       // an extra letter
        {"ofer", "offer", false, -4.25, false},     // the second of a doubled letter missing
        {"dont", "don't", false, -0.25, false},  // a missing apostrophe
        {"im", "I'm", false, -0.75, false},      // both
        {"teh", "the", false, -1.5, false},      // swapped neighbours
        {"th", "there", true, -0.13, true},      // still typing: base and three letters
        {"th", "there", false, -14, false},      // no completions: e, r, e missing
        {"tge", "there", true, -1.12, true},     // a neighbour slip in a completion
        {"", "the", false, -14.5, false},
    };
    TouchErrorModel model(weights, &checker);
    for (const ErrorCase& c : cases) {
        const UniString typed = clusters(c.typed);
        const UniString candidate = clusters(c.candidate);
        const ErrorScore score = model.score(typed, pointers(candidate), c.allowCompletion);
        EXPECT_NEAR(score.logProbability, c.expected, 1e-9) << c.typed << " for " << c.candidate;
        EXPECT_EQ(score.isCompletion, c.isCompletion) << c.typed << " for " << c.candidate;
    }
}

TEST(TouchErrorModel, NeighboursCountOnlyWhenTheMapIsEnabled) {
    const RankingWeights weights = distinctWeights();
    KeyProximityChecker checker = qwertyFragment();
    checker.enabled = false;
    TouchErrorModel model(weights, &checker);
    const UniString typed = clusters("rhe");
    const UniString candidate = clusters("the");
    EXPECT_DOUBLE_EQ(model.score(typed, pointers(candidate), false).logProbability, -8);
}

// Words (ids by line) and n-grams: "the cat" 8, "the dog" 2, "a cat" 1, "the cat sat" 3,
// "the cat ran" 1.
const std::string fixtureDictionary = testing::dictionaryHeader +
                                      "[words]\n"
                                      "the\t100\n"  // 1
                                      "cat\t20\n"   // 2
                                      "dog\t10\n"   // 3
                                      "sat\t5\n"    // 4
                                      "ran\t5\n"    // 5
                                      "a\t50\n"     // 6
                                      "tell\t30\n"  // 7
                                      "ten\t30\n"   // 8
                                      "[ngrams]\n"
                                      "1,2\t8\n"
                                      "1,3\t2\n"
                                      "6,2\t1\n"
                                      "1,2,4\t3\n"
                                      "1,2,5\t1\n";

class BackoffModel : public ::testing::Test {
  protected:
    std::shared_ptr<TrieNode<>> root = std::make_shared<TrieNode<>>();
    std::unique_ptr<LatinDictionary> dictionary = std::make_unique<LatinDictionary>(1, root);
    std::vector<const LatinDictionary*> dictionaries;

    void SetUp() override {
        std::istringstream stream(fixtureDictionary);
        dictionary->deserialize(stream);
        dictionaries.push_back(dictionary.get());
    }

    double unigram(const std::string& word) {
        TrieNode<>* node = root->findOrNull(clusters(word));
        return dictionary->calculateFrequency(EntryType::word(), node->properties.at(1).word->absoluteScore, 1);
    }

    double logP(const std::vector<std::string>& context, const std::string& word) {
        std::vector<UniString> words;
        for (const std::string& w : context) words.push_back(clusters(w));
        const BackoffLanguageModel model(root.get(), dictionaries, words, -1.0);
        const UniString candidate = clusters(word);
        return model.logProbability(pointers(candidate), unigram(word));
    }
};

TEST_F(BackoffModel, LongestKnownContextFirstThenOneFactorPerLevelSkipped) {
    EXPECT_NEAR(logP({"the", "cat"}, "sat"), std::log(3.0 / 4.0), 1e-12);
    EXPECT_NEAR(logP({"the", "cat"}, "ran"), std::log(1.0 / 4.0), 1e-12);
    // "the cat dog" is no trigram: the bigram "cat dog" neither; the word's own frequency.
    EXPECT_NEAR(logP({"the", "cat"}, "dog"), -2.0 + std::log(unigram("dog")), 1e-12);
    EXPECT_NEAR(logP({"the"}, "cat"), std::log(8.0 / 10.0), 1e-12);
    EXPECT_NEAR(logP({"The"}, "cat"), std::log(8.0 / 10.0), 1e-12);  // context ignoring case
    EXPECT_NEAR(logP({}, "cat"), std::log(unigram("cat")), 1e-12);
}

TEST_F(BackoffModel, UnknownPreviousWordsBackOffToShorterContexts) {
    // An unknown older word: the trigram level is skipped, the bigram "the cat" still counts.
    EXPECT_NEAR(logP({"zzyzx", "the"}, "cat"), -1.0 + std::log(8.0 / 10.0), 1e-12);
    // Both unknown: down to the word's frequency, two levels skipped.
    EXPECT_NEAR(logP({"zzyzx", "qwvk"}, "cat"), -2.0 + std::log(unigram("cat")), 1e-12);
    std::vector<UniString> unknown{clusters("zzyzx"), clusters("qwvk")};
    EXPECT_EQ(BackoffLanguageModel(root.get(), dictionaries, unknown, -1.0).knownLevels(), 0u);
}

TEST_F(BackoffModel, KeepsTheMostFrequentContinuationsOfTheTypedPrefix) {
    std::vector<UniString> context{clusters("the")};
    const UniString nothing;
    const BackoffLanguageModel all(root.get(), dictionaries, context, -1.0, nothing, 8);
    ASSERT_EQ(all.continuations().size(), 2u);
    EXPECT_EQ(all.continuations()[0], "cat");
    EXPECT_EQ(all.continuations()[1], "dog");
    const UniString d = clusters("D");  // the prefix compares ignoring case
    const BackoffLanguageModel prefixed(root.get(), dictionaries, context, -1.0, d, 8);
    ASSERT_EQ(prefixed.continuations().size(), 1u);
    EXPECT_EQ(prefixed.continuations()[0], "dog");
}

TEST_F(BackoffModel, OneEditWordsIncludeCaseAndApostropheVariants) {
    std::istringstream extra(testing::dictionaryHeader + "[words]\nI\t40\nI'm\t10\nhe\t10\n");
    LatinDictionary second(2, root);
    second.deserialize(extra);
    dictionaries.push_back(&second);
    const auto near = [&](const std::string& typed) {
        std::vector<std::string> texts;
        collectOneEditWords(root.get(), clusters(typed), dictionaries, texts);
        std::sort(texts.begin(), texts.end());
        return texts;
    };
    EXPECT_EQ(near("teh"), (std::vector<std::string>{"ten", "the"}));
    EXPECT_EQ(near("te"), (std::vector<std::string>{"he", "ten", "the"}));
    EXPECT_EQ(near("im"), (std::vector<std::string>{"I", "I'm"}));
    EXPECT_EQ(near("i"), (std::vector<std::string>{"I", "a"}));
}

// The one-edit words of keys beyond ASCII (accented letters in either case, a decomposed
// accent, the Kelvin sign, whose lower case is "k") near the root, where the walk compares
// folded keys, against a direct check of every held word: over the trie, over an image (whose
// walk compares key ids), and over an image beside a user dictionary in the trie (positions in
// both, in the trie alone and in the image alone).
enum class OneEditStorage { Trie, Image, ImageAndTrie };

class OneEditWords : public ::testing::TestWithParam<OneEditStorage> {};

TEST_P(OneEditWords, KeysBeyondAsciiCompareThroughTheirLowerCase) {
    const std::vector<std::string> baseWords{"\u212Aat", "kat", "Kit", "\u00E9te", "\u00C9t\u00E9", "ete", "e\u0301te",
                                             "the", "tea", "\u00C7a", "ca", "a\u00E7", "\u00E7\u00E0", "at", "k"};
    // Held by the user dictionary where the base is an image: sharing paths with base words.
    const std::vector<std::string> userWords{"kab", "Kt", "\u00C9ta", "tha"};
    std::vector<std::string> words = baseWords;
    const auto textOf = [](const std::vector<std::string>& list) {
        std::string text = testing::dictionaryHeader + "[words]\n";
        for (const std::string& word : list) text += word + "\t10\n";
        return text;
    };
    auto root = std::make_shared<TrieNode<>>();
    LatinDictionary dictionary(1, root);
    LatinDictionary user(0, root);
    TempDir dir;
    std::vector<const LatinDictionary*> dictionaries{&dictionary};
    if (GetParam() == OneEditStorage::Trie) {
        std::istringstream stream(textOf(baseWords));
        dictionary.deserialize(stream);
    } else {
        LatinDictionary source(1);
        std::istringstream stream(textOf(baseWords));
        source.deserialize(stream);
        const std::filesystem::path path = dir.path() / "base.zynimg";
        writeDictionaryImage(source, path);
        dictionary.image = openDictionaryImage(path);
        dictionary.scoreSums = dictionary.image->scoreSums();
        dictionary.entryCounts = dictionary.image->entryCounts();
        if (GetParam() == OneEditStorage::ImageAndTrie) {
            std::istringstream userStream(textOf(userWords));
            user.deserialize(userStream);
            dictionaries.insert(dictionaries.begin(), &user);
            words.insert(words.end(), userWords.begin(), userWords.end());
        }
    }
    const storage::View view = storage::viewOf(dictionaries);
    const auto same = [](const std::string& a, const std::string& b) {
        std::string la = a;
        std::string lb = b;
        str::lowercase(la);
        str::lowercase(lb);
        return la == lb;
    };
    // At most one grapheme substituted, missing, extra, or two different neighbours swapped.
    const auto oneEdit = [&](const UniString& w, const UniString& t) {
        const std::size_t m = w.size();
        const std::size_t n = t.size();
        std::size_t p = 0;
        while (p < m && p < n && same(w[p], t[p])) ++p;
        const auto rest = [&](std::size_t wi, std::size_t ti) {
            if (m - wi != n - ti) return false;
            for (; wi < m; ++wi, ++ti) {
                if (!same(w[wi], t[ti])) return false;
            }
            return true;
        };
        if (p == m && p == n) return true;
        if (rest(p + 1, p + 1) || rest(p + 1, p) || rest(p, p + 1)) return true;
        return p + 1 < m && p + 1 < n && same(w[p], t[p + 1]) && same(w[p + 1], t[p]) && !same(t[p], t[p + 1]) &&
               rest(p + 2, p + 2);
    };
    for (const char* typed : {"kat", "KAT", "\u212Aat", "ete", "\u00C9TE", "\u00E9t", "ca", "\u00E7a", "\u00C7", "tae",
                              "k", "\u00E9", "ta", "a", "zz", "kab", "\u00E9ta", "th", "KT"}) {
        const UniString t = clusters(typed);
        std::vector<std::string> found;
        if (view.image != nullptr) {
            collectOneEditWords(view, storage::rootPosition(root.get(), view), t, dictionaries, found);
        } else {
            collectOneEditWords(root.get(), t, dictionaries, found);
        }
        std::sort(found.begin(), found.end());
        std::vector<std::string> expected;
        for (const std::string& word : words) {
            if (oneEdit(clusters(word), t)) expected.push_back(word);
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected) << typed;
    }
}

INSTANTIATE_TEST_SUITE_P(Storages, OneEditWords,
                         ::testing::Values(OneEditStorage::Trie, OneEditStorage::Image, OneEditStorage::ImageAndTrie),
                         [](const ::testing::TestParamInfo<OneEditStorage>& info) {
                             switch (info.param) {
                                 case OneEditStorage::Trie: return "Trie";
                                 case OneEditStorage::Image: return "Image";
                                 default: return "ImageAndTrie";
                             }
                         });

// What a model reports: each level's probability of the probe words and the kept
// continuations, compared exactly.
struct ModelAnswer {
    std::vector<double> logProbabilities;
    std::vector<std::string> continuations;
    bool operator==(const ModelAnswer&) const = default;
};

ModelAnswer answer(TrieNode<>* root, const std::vector<const LatinDictionary*>& dictionaries,
                   const std::vector<UniString>& context, const UniString& typed, std::size_t limit, bool reuse,
                   const std::vector<std::string>& probes) {
    const BackoffLanguageModel model(root, dictionaries, context, -1.0, typed, limit, reuse);
    ModelAnswer out;
    for (const std::string& probe : probes) {
        const UniString word = clusters(probe);
        out.logProbabilities.push_back(model.logProbability(pointers(word), 0.001));
    }
    out.continuations = model.continuations();
    return out;
}

// The reused totals and the walk of the typed branch alone (bounded by the score bounds) give
// the model that the full walk gives: the same continuations in the same order, ties at the
// limit included, whatever the prefix and the limit.
TEST_F(BackoffModel, ReusedTotalsAndBoundedWalkGiveTheSameModel) {
    // 30 continuations of "a" with counts 1 to 4 (many ties), spread over first letters.
    std::string text = testing::dictionaryHeader + "[words]\na\t50\n";
    const char* words[] = {"ca", "cb", "cc", "cd", "ce", "cf", "da", "db", "dc", "dd", "de", "df", "ea", "eb", "ec",
                           "ed", "ee", "ef", "caa", "cab", "cac", "cad", "cae", "caf", "dca", "dcb", "dcc", "dcd",
                           "eea", "eeb"};
    for (const char* word : words) text += std::string(word) + "\t5\n";
    text += "[ngrams]\n";
    for (std::size_t i = 0; i < std::size(words); ++i) {
        text += "1," + std::to_string(i + 2) + "\t" + std::to_string(1 + (i * 7) % 4) + "\n";
    }
    auto tieRoot = std::make_shared<TrieNode<>>();
    LatinDictionary ties(1, tieRoot);
    std::istringstream stream(text);
    ties.deserialize(stream);
    const std::vector<const LatinDictionary*> tieDictionaries{&ties};
    const std::vector<UniString> context{clusters("a")};
    const std::vector<std::string> probes{"ca", "dcd", "eeb", "zz"};
    for (const char* typed : {"", "c", "C", "ca", "d", "dc", "e", "x"}) {
        for (std::size_t limit : {1u, 2u, 3u, 5u, 8u, 13u, 40u}) {
            const ModelAnswer full = answer(tieRoot.get(), tieDictionaries, context, clusters(typed), limit, false, probes);
            // The first reusing model may fill the cache, the second takes from it.
            EXPECT_EQ(answer(tieRoot.get(), tieDictionaries, context, clusters(typed), limit, true, probes), full)
                << typed << " " << limit;
            EXPECT_EQ(answer(tieRoot.get(), tieDictionaries, context, clusters(typed), limit, true, probes), full)
                << typed << " " << limit;
        }
    }
}

// A change of the trie's records between two models of the same context is seen by the one
// that reuses totals, through every public route that changes them.
TEST(BackoffModelTotals, ReusedTotalsFollowEveryChangeOfTheRecords) {
    const std::vector<UniString> context{clusters("the"), clusters("cat")};
    const std::vector<std::string> probes{"sat", "ran", "dog", "cat"};
    const auto ngramRecord = [](TrieNode<>* root, const std::vector<std::string>& ngram) -> EntryProperties& {
        std::vector<std::vector<std::string>> paths;
        for (const std::string& word : ngram) paths.push_back(clusters(word));
        return algorithms::ngrams::findNgram(root, 1, paths)->properties.at(1);
    };
    struct Change {
        const char* name;
        std::function<void(TrieNode<>*, LatinDictionary&)> apply;
    };
    const Change changes[] = {
        {"score set through ngramProperties()",
         [&](TrieNode<>* root, LatinDictionary&) {
             ngramRecord(root, {"the", "cat", "sat"}).ngramProperties()->absoluteScore = 30;
         }},
        {"n-gram added by insertNgram",
         [&](TrieNode<>* root, LatinDictionary&) {
             const std::vector<std::vector<std::string>> trigram{clusters("the"), clusters("cat"), clusters("sun")};
             algorithms::ngrams::insertNgram(root, 1, trigram)->properties.at(1).ngramProperties()->absoluteScore = 9;
         }},
        {"n-gram removed",
         [&](TrieNode<>* root, LatinDictionary&) { ngramRecord(root, {"the", "cat", "sat"}).removeNgramProperties(); }},
        {"score written through the member, then the bounds recalculated",
         [&](TrieNode<>* root, LatinDictionary&) {
             ngramRecord(root, {"the", "cat", "sat"}).ngram->absoluteScore = 2;
             recalculateScoreBounds(root);
         }},
        {"pending reductions applied",
         [&](TrieNode<>*, LatinDictionary& dictionary) {
             dictionary.pendingReductions[EntryType::ngram(3)] = 1;
             dictionary.recalculateAllFrequencyScores();
         }},
    };
    for (const Change& change : changes) {
        for (const char* typed : {"", "s"}) {
            auto root = std::make_shared<TrieNode<>>();
            LatinDictionary dictionary(1, root);
            std::istringstream stream(fixtureDictionary);
            dictionary.deserialize(stream);
            const std::vector<const LatinDictionary*> dictionaries{&dictionary};
            const ModelAnswer before = answer(root.get(), dictionaries, context, clusters(typed), 4, true, probes);
            change.apply(root.get(), dictionary);
            const ModelAnswer full = answer(root.get(), dictionaries, context, clusters(typed), 4, false, probes);
            EXPECT_NE(full, before) << change.name;  // the change matters to the model
            EXPECT_EQ(answer(root.get(), dictionaries, context, clusters(typed), 4, true, probes), full)
                << change.name << " typed '" << typed << "'";
        }
    }
}

// Sessions over the fixture dictionary, with and without the ranking key.
class RankingSession : public ::testing::Test {
  protected:
    TempDir dir;
    std::string basePath = dir.write("base.txt", fixtureDictionary);
    std::string userPath = dir.write("user.txt", testing::dictionaryHeader + "[words]\n");

    nlohmann::json rankingJson(bool enabled) {
        nlohmann::json j = distinctWeights();
        j["enabled"] = enabled;
        return j;
    }

    void load(LatinNlpSession& session, const nlohmann::json* ranking) {
        nlohmann::json config = testing::configJson(userPath, {basePath});
        config["keyProximityChecker"]["mapping"] = qwertyFragment().mapping;
        if (ranking != nullptr) config["predictionWeights"]["ranking"] = *ranking;
        session.loadConfigFromFile(dir.writeJson("config.json", config));
    }

    static std::vector<std::string> suggest(LatinNlpSession& session, const std::string& word,
                                            const std::vector<std::string>& previous, int limit = 5) {
        std::vector<std::unique_ptr<SuggestionCandidate>> results;
        session.suggest(word, previous, SuggestionRequestFlags(limit | (3 << 8)), results);
        std::vector<std::string> out;
        for (const auto& r : results) out.push_back(r->text + "=" + std::to_string(r->confidence));
        return out;
    }
};

TEST_F(RankingSession, AbsentOrDisabledKeyRanksAsTheSearchDoes) {
    LatinNlpSession plain;
    load(plain, nullptr);
    EXPECT_FALSE(plain.config.predictionWeights.ranking.has_value());
    nlohmann::json written = plain.config;
    EXPECT_FALSE(written["predictionWeights"].contains("ranking"));

    LatinNlpSession disabled;
    const nlohmann::json off = rankingJson(false);
    load(disabled, &off);
    ASSERT_TRUE(disabled.config.predictionWeights.ranking.has_value());
    written = disabled.config;
    EXPECT_EQ(written["predictionWeights"]["ranking"], off);

    for (const char* word : {"", "te", "teh", "ca", "the", "dgo", "x"}) {
        for (const std::vector<std::string>& previous :
             {std::vector<std::string>{}, std::vector<std::string>{"the"}, std::vector<std::string>{"zzyzx"}}) {
            EXPECT_EQ(suggest(plain, word, previous), suggest(disabled, word, previous)) << word;
            EXPECT_EQ(plain.spell(word, previous, 5 | (3 << 8)).suggestions,
                      disabled.spell(word, previous, 5 | (3 << 8)).suggestions)
                << word;
        }
    }
}

TEST_F(RankingSession, RankingKeyNeedsEveryParameter) {
    nlohmann::json ranking = rankingJson(true);
    ranking.erase("transpose");
    LatinNlpSession session;
    EXPECT_THROW(load(session, &ranking), nlohmann::json::out_of_range);
    ranking = rankingJson(true);
    ranking["candidateFactor"] = 1000;
    LatinNlpSession other;
    EXPECT_THROW(load(other, &ranking), nlohmann::json::out_of_range);
    ranking = rankingJson(true);
    ranking["enabled"] = 1;
    LatinNlpSession third;
    EXPECT_THROW(load(third, &ranking), nlohmann::json::type_error);
}

// The same answers whether the candidates come from the lookup's pool or from the ranking's own
// search ("candidateSearch").
TEST_F(RankingSession, CorrectionsCompleteAndPredictWithPosteriors) {
    for (const bool ownSearch : {false, true}) {
        SCOPED_TRACE(ownSearch ? "the ranking's own search" : "the lookup's pool");
        LatinNlpSession session;
        nlohmann::json on = rankingJson(true);
        if (ownSearch) on["candidateSearch"] = {{"margin", 20}, {"maxExpansions", 0}};
        load(session, &on);
        std::vector<std::unique_ptr<SuggestionCandidate>> results;
        const auto flags = SuggestionRequestFlags(3 | (3 << 8));

        // A swap of a frequent word beats completions and rarer corrections, and is committed.
        session.suggest("teh", {}, flags, results);
        ASSERT_FALSE(results.empty());
        EXPECT_EQ(results[0]->text, "the");
        EXPECT_TRUE(results[0]->isEligibleForAutoCommit);
        double sum = 0;
        for (const auto& r : results) {
            EXPECT_GT(r->confidence, 0.0);
            EXPECT_LE(r->confidence, 1.0);
            sum += r->confidence;
        }
        EXPECT_LE(sum, 1.0 + 1e-9);

        // The typed word, a word itself, is never replaced automatically.
        session.suggest("ten", {}, flags, results);
        for (const auto& r : results) EXPECT_FALSE(r->isEligibleForAutoCommit) << r->text;

        // A completion is offered but not committed.
        session.suggest("ca", {"the"}, flags, results);
        ASSERT_FALSE(results.empty());
        EXPECT_EQ(results[0]->text, "cat");
        EXPECT_FALSE(results[0]->isEligibleForAutoCommit);

        // Nothing typed: continuations by the back-off model, and after an unknown word the words
        // by their own frequency.
        session.suggest("", {"the", "cat"}, flags, results);
        ASSERT_FALSE(results.empty());
        EXPECT_EQ(results[0]->text, "sat");
        session.suggest("", {"zzyzx"}, flags, results);
        ASSERT_FALSE(results.empty());
        EXPECT_EQ(results[0]->text, "the");
        for (const auto& r : results) EXPECT_FALSE(r->isEligibleForAutoCommit);

        // spell ranks its corrections the same way.
        const SpellingResult spelled = session.spell("teh", {}, flags);
        ASSERT_FALSE(spelled.suggestions.empty());
        EXPECT_EQ(spelled.suggestions[0], "the");
    }
}

// With "onlyCompleteNumbersAndSymbols", a token with a digit or without a letter gets the words
// that begin with it and no corrections; words are ranked as without the key.
TEST_F(RankingSession, NumbersAndSymbolsAreOnlyCompleted) {
    userPath = dir.write("user.txt", testing::dictionaryHeader + "[words]\n19th\t5\n1960\t3\n2nd\t4\n$5\t2\n");
    for (const bool ownSearch : {false, true}) {
        SCOPED_TRACE(ownSearch ? "the ranking's own search" : "the lookup's pool");
        nlohmann::json off = rankingJson(true);
        if (ownSearch) off["candidateSearch"] = {{"margin", 20}, {"maxExpansions", 0}};
        nlohmann::json on = off;
        on["onlyCompleteNumbersAndSymbols"] = true;
        LatinNlpSession plain, completing;
        load(plain, &off);
        load(completing, &on);
        nlohmann::json written = completing.config;
        EXPECT_EQ(written["predictionWeights"]["ranking"]["onlyCompleteNumbersAndSymbols"], true);
        written = plain.config;
        EXPECT_FALSE(written["predictionWeights"]["ranking"].contains("onlyCompleteNumbersAndSymbols"));

        const auto texts = [](LatinNlpSession& session, const std::string& typed) {
            std::vector<std::unique_ptr<SuggestionCandidate>> results;
            session.suggest(typed, {"the"}, SuggestionRequestFlags(5 | (3 << 8)), results);
            std::vector<std::string> out;
            for (const auto& r : results) out.push_back(r->text);
            return out;
        };
        struct Case {
            const char* typed;
            std::vector<std::string> completions;
        };
        for (const Case& c : std::vector<Case>{{"1", {"1960", "19th"}},
                                               {"19", {"1960", "19th"}},
                                               {"196", {"1960"}},
                                               {"2n", {"2nd"}},
                                               {"$", {"$5"}},
                                               {"%", {}},
                                               {"19thh", {}}}) {
            SCOPED_TRACE(c.typed);
            std::vector<std::string> got = texts(completing, c.typed);
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, c.completions);
            EXPECT_TRUE(completing.spell(c.typed, {"the"}, 5 | (3 << 8)).suggestions.empty());
        }
        // Without the key the digit is corrected into words like any slip.
        const std::vector<std::string> corrected = texts(plain, "1");
        EXPECT_TRUE(std::any_of(corrected.begin(), corrected.end(), [](const std::string& t) { return t[0] != '1'; }));
        // Words are unaffected.
        for (const char* typed : {"teh", "ca", "ten", "x"}) {
            EXPECT_EQ(suggest(plain, typed, {"the"}), suggest(completing, typed, {"the"})) << typed;
            EXPECT_EQ(plain.spell(typed, {}, 5 | (3 << 8)).suggestions, completing.spell(typed, {}, 5 | (3 << 8)).suggestions)
                << typed;
        }
    }
    nlohmann::json wrong = rankingJson(true);
    wrong["onlyCompleteNumbersAndSymbols"] = "yes";
    LatinNlpSession session;
    EXPECT_THROW(load(session, &wrong), nlohmann::json::type_error);
}

// Training between two requests of the same context changes the answer exactly as it does for
// a session that never answered before the training: nothing of the context is kept stale.
TEST_F(RankingSession, TrainingBetweenRequestsOfOneContextIsSeen) {
    const nlohmann::json on = rankingJson(true);
    LatinNlpSession asked;
    load(asked, &on);
    LatinNlpSession fresh;
    load(fresh, &on);
    const std::vector<std::string> typedWords{"", "d", "s", "ca"};
    const std::vector<std::vector<std::string>> contexts{{"the"}, {"the", "cat"}, {"a"}};
    // Exact confidences and auto-commit flags.
    const auto suggest = [](LatinNlpSession& session, const std::string& word, const std::vector<std::string>& previous,
                            int limit) {
        std::vector<std::unique_ptr<SuggestionCandidate>> results;
        session.suggest(word, previous, SuggestionRequestFlags(limit | (3 << 8)), results);
        std::vector<std::string> out;
        for (const auto& r : results) {
            char confidence[64];
            std::snprintf(confidence, sizeof confidence, "%a", r->confidence);
            out.push_back(r->text + "=" + confidence + (r->isEligibleForAutoCommit ? "!" : ""));
        }
        return out;
    };
    std::vector<std::vector<std::string>> before;
    for (const auto& previous : contexts) {
        for (const std::string& typed : typedWords) before.push_back(suggest(asked, typed, previous, 3));
    }
    for (LatinNlpSession* session : {&asked, &fresh}) {
        for (int i = 0; i < 3; ++i) {
            session->train(session->state.dictionaries[0].get(), {"the", "dog", "ran"}, 3);
            session->train(session->state.dictionaries[0].get(), {"the", "cat", "ran"}, 3);
        }
    }
    std::size_t changed = 0;
    std::size_t k = 0;
    for (const auto& previous : contexts) {
        for (const std::string& typed : typedWords) {
            const auto after = suggest(asked, typed, previous, 3);
            EXPECT_EQ(after, suggest(fresh, typed, previous, 3)) << typed << " after " << previous.back();
            changed += after != before[k++] ? 1 : 0;
        }
    }
    EXPECT_GE(changed, 4u);  // the training matters to these requests
}

TEST_F(RankingSession, RunningTextAcceptsPossessivesAndCompoundsOfWords) {
    LatinNlpSession session;
    load(session, nullptr);
    const auto flags = SuggestionRequestFlags(5);
    struct Case {
        const char* word;
        bool valid;
    };
    const Case cases[] = {
        {"cat", true},        {"cat's", true},       {"cat\u2019s", true}, {"cats'", false},
        {"dog-cat", true},    {"the-cat's", true},   {"cat-dgo", false},   {"cat-", false},
        {"-cat", false},      {"cat--dog", false},   {"'s", false},        {"catt's", false},
        {"sat-ran-ten", true}, {"", false},        {"JEDEC", true},      {"ICA's", true},
        {"CAT-dog", true},    {"A", false},          {"JeDEC", false},
    };
    for (const Case& c : cases) {
        const SpellingResult result = spellInText(session, c.word, {}, flags);
        EXPECT_EQ((result.suggestionAttributes & SpellingResult::inTheDictionary) != 0, c.valid) << c.word;
    }
    // spell itself still flags the possessive and the compound.
    EXPECT_NE(session.spell("cat's", {}, flags).suggestionAttributes & SpellingResult::looksLikeTypo, 0);
    EXPECT_NE(session.spell("dog-cat", {}, flags).suggestionAttributes & SpellingResult::looksLikeTypo, 0);
    // A typo in running text gets spell's answer.
    EXPECT_EQ(spellInText(session, "cat-dgo", {}, flags).suggestions, session.spell("cat-dgo", {}, flags).suggestions);
}

}  // namespace
}  // namespace zyn::nlp
