// The ranking's best-first candidate search against the model it claims to follow: on random
// dictionaries, in the trie alone and with a mapped base image beside the user's trie, the
// search's `limit` best words are the `limit` best of scoring every word of the lexicon one by
// one with the touch error model and the back-off language model. Then what the request's
// margin and expansion cap do, and the configuration key that switches the search on.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "nlp/dictionary/dictionary_image.hpp"
#include "nlp/dictionary/image_layout.hpp"
#include "nlp/ranking/candidate_search.hpp"
#include "nlp/ranking/touch_error_model.hpp"
#include "dictionary_fixture.hpp"
#include "session_files.hpp"
#include "zynkey/zynkey.hpp"

namespace zyn::nlp {
namespace {

using ranking::BackoffLanguageModel;
using ranking::CandidateSearchRequest;
using ranking::FoundCandidate;
using ranking::TouchErrorModel;
using testing::TempDir;

UniString clusters(const std::string& text) {
    UniString word;
    str::toUniString(text, word, "");
    return word;
}

RankingWeights searchWeights() {
    RankingWeights w;
    w.enabled = true;
    w.substituteNeighbour = -1.2;
    w.substituteOther = -7;
    w.substituteVowel = -5.5;
    w.caseLowered = -0.3;
    w.caseRaised = -0.9;
    w.insertDoubled = -2;
    w.insertNeighbour = -3;
    w.insertOther = -6;
    w.insertVowel = -4.5;
    w.deleteLetter = -5;
    w.deleteVowel = -4;
    w.deleteDoubled = -2.5;
    w.deleteApostrophe = -0.4;
    w.transpose = -2.2;
    w.completionBase = -0.7;
    w.completionPerLetter = -0.15;
    w.backoff = -1.5;
    w.lmWeight = 0.8;
    w.typedWordBonus = 1.5;
    w.autoCommitPosterior = 0.5;
    return w;
}

KeyProximityChecker proximity() {
    KeyProximityChecker checker;
    checker.enabled = true;
    checker.mapping = {{"a", {"s"}}, {"s", {"a", "d"}}, {"d", {"s", "e"}}, {"e", {"d", "r"}},
                       {"r", {"e", "t"}}, {"t", {"r", "h"}}, {"h", {"t", "n"}}, {"n", {"h"}}};
    return checker;
}

// A random dictionary in the text format: words over a small alphabet (capitals and an
// apostrophe among its letters, doubled letters likely), bigrams and trigrams among them.
struct RandomLexicon {
    std::vector<std::string> words;
    std::string base;
    std::string user;
};

RandomLexicon randomLexicon(uint32_t seed) {
    std::mt19937 rng(seed);
    const std::vector<std::string> alphabet = {"a", "s", "d", "e", "r", "t", "h", "n", "o", "'", "T"};
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    std::set<std::string> unique;
    while (unique.size() < 160) {
        std::string word;
        const std::size_t length = 1 + pick(7);
        for (std::size_t i = 0; i < length; ++i) {
            word += (i > 0 && pick(5) == 0) ? alphabet[pick(alphabet.size() - 1)] : alphabet[pick(alphabet.size())];
        }
        unique.insert(word);
    }
    RandomLexicon lexicon;
    lexicon.words.assign(unique.begin(), unique.end());
    std::shuffle(lexicon.words.begin(), lexicon.words.end(), rng);
    const std::size_t baseCount = 120;
    std::string base = testing::dictionaryHeader + "[words]\n";
    for (std::size_t i = 0; i < baseCount; ++i) base += lexicon.words[i] + "\t" + std::to_string(1 + pick(5000)) + "\n";
    base += "[ngrams]\n";
    for (int i = 0; i < 90; ++i) {
        std::string line = std::to_string(1 + pick(baseCount)) + "," + std::to_string(1 + pick(baseCount));
        if (pick(3) == 0) line += "," + std::to_string(1 + pick(baseCount));
        base += line + "\t" + std::to_string(1 + pick(300)) + "\n";
    }
    // The user's words: some of the base's (with other scores), some of its own.
    std::string user = testing::dictionaryHeader + "[words]\n";
    for (std::size_t i = baseCount - 20; i < lexicon.words.size(); ++i) {
        user += lexicon.words[i] + "\t" + std::to_string(1 + pick(400)) + "\n";
    }
    lexicon.base = base;
    lexicon.user = user;
    return lexicon;
}

struct Scored {
    std::string text;
    double score;
};

// Every word of the lexicon scored one by one, best first.
std::vector<Scored> scoreEveryWord(const RandomLexicon& lexicon, const CandidateSearchRequest& request) {
    TouchErrorModel errors(*request.weights, request.proximity);
    const storage::Position root = storage::rootPosition(request.root, request.view);
    std::vector<Scored> out;
    for (const std::string& text : lexicon.words) {
        const UniString word = clusters(text);
        const storage::Position at = storage::follow(request.view, root, word);
        if (!at.inTrie() && !at.inImage()) continue;
        const auto [merged, frequency] = storage::mergeWordAt(request.view, at, EntryType::word(), *request.dictionaries);
        if (!(frequency > 0)) continue;
        const bool typed = word.size() == request.typed.size() && std::equal(word.begin(), word.end(), request.typed.begin());
        if (typed && request.excludeTyped) continue;
        std::vector<const std::string*> keys;
        for (const std::string& g : word) keys.push_back(&g);
        // With nothing typed there is no error term: the words are ordered by the language model.
        const double error =
            request.typed.empty() ? 0.0 : errors.score(request.typed, keys, request.completions).logProbability;
        const double language = request.model->logProbability(keys, frequency);
        double score = error + request.weights->lmWeight * language;
        if (typed) score += request.weights->typedWordBonus;
        if (score == -std::numeric_limits<double>::infinity()) continue;
        out.push_back({text, score});
    }
    std::sort(out.begin(), out.end(), [](const Scored& a, const Scored& b) {
        return a.score != b.score ? a.score > b.score : a.text < b.text;
    });
    return out;
}

// The trie alone (base and user dictionaries read into it) or the base mapped from its image.
class Storages : public ::testing::TestWithParam<bool> {
  protected:
    TempDir dir;
    std::shared_ptr<TrieNode<>> root = std::make_shared<TrieNode<>>();
    std::vector<std::unique_ptr<LatinDictionary>> owned;
    std::vector<const LatinDictionary*> dictionaries;

    void load(const RandomLexicon& lexicon) {
        auto user = std::make_unique<LatinDictionary>(0, root);
        std::istringstream userStream(lexicon.user);
        user->deserialize(userStream);
        auto base = std::make_unique<LatinDictionary>(1, root);
        if (GetParam()) {
            LatinDictionary source(1);
            std::istringstream baseStream(lexicon.base);
            source.deserialize(baseStream);
            const std::filesystem::path image = dir.path() / "base.zynimg";
            writeDictionaryImage(source, image);
            base->image = openDictionaryImage(image);
            base->scoreSums = base->image->scoreSums();
            base->entryCounts = base->image->entryCounts();
        } else {
            std::istringstream baseStream(lexicon.base);
            base->deserialize(baseStream);
        }
        dictionaries = {user.get(), base.get()};
        owned.push_back(std::move(user));
        owned.push_back(std::move(base));
    }

    // A request over the loaded dictionaries.
    CandidateSearchRequest requestOver(const storage::View& view, const RankingWeights& weights,
                                       const KeyProximityChecker& checker, const BackoffLanguageModel& model,
                                       std::span<const std::string> typed) {
        CandidateSearchRequest search;
        search.root = root.get();
        search.view = view;
        search.dictionaries = &dictionaries;
        search.weights = &weights;
        search.proximity = &checker;
        search.model = &model;
        search.typed = typed;
        return search;
    }
};

TEST_P(Storages, TheBestWordsAreTheModelsBestOfTheWholeLexicon) {
    // Seeds above 12 also make swaps cheaper than any missing letter, so that a bound that
    // leaves a swap out shows.
    RankingWeights weights = searchWeights();
    const KeyProximityChecker checker = proximity();
    for (uint32_t seed = 1; seed <= 18; ++seed) {
        if (seed == 13) weights.transpose = -0.3;
        owned.clear();
        root = std::make_shared<TrieNode<>>();
        const RandomLexicon lexicon = randomLexicon(seed);
        load(lexicon);
        const storage::View view = storage::viewOf(dictionaries);
        std::mt19937 rng(seed * 7919);
        for (int request = 0; request < 12; ++request) {
            // Typed: a word of the lexicon with a slip or two, a prefix of one, or nothing.
            std::string typedText = lexicon.words[rng() % lexicon.words.size()];
            UniString typed = clusters(typedText);
            if (request % 4 == 1 && typed.size() > 1) typed.resize(1 + rng() % (typed.size() - 1));
            if (request % 4 == 2) typed[rng() % typed.size()] = "s";
            if (request % 4 == 3) typed.insert(typed.begin() + static_cast<long>(rng() % typed.size()), "e");
            if (request % 6 == 5 && typed.size() >= 2) {
                const std::size_t at = rng() % (typed.size() - 1);
                std::swap(typed[at], typed[at + 1]);
            }
            if (request == 0) typed.clear();
            std::vector<UniString> context;
            if (request % 3 != 0) context.push_back(clusters(lexicon.words[rng() % 120]));
            const BackoffLanguageModel model(root.get(), view, dictionaries, context, weights.backoff, {}, 0, true);
            for (const bool completions : {true, false}) {
                CandidateSearchRequest search = requestOver(view, weights, checker, model, typed);
                search.completions = completions;
                search.excludeTyped = !completions;
                const std::vector<Scored> every = scoreEveryWord(lexicon, search);
                std::string typedLabel;
                for (const std::string& g : typed) typedLabel += g;
                for (const std::size_t limit : {std::size_t{1}, std::size_t{5}, std::size_t{16}}) {
                    std::vector<FoundCandidate> found;
                    ranking::searchCandidates(search, limit, found);
                    SCOPED_TRACE("seed " + std::to_string(seed) + " typed '" + typedLabel + "' limit " +
                                 std::to_string(limit) + (completions ? " completions" : " corrections"));
                    ASSERT_EQ(found.size(), std::min(limit, every.size()));
                    std::map<std::string, double> byText;
                    for (const Scored& s : every) byText[s.text] = s.score;
                    for (std::size_t i = 0; i < found.size(); ++i) {
                        ASSERT_TRUE(byText.count(found[i].text)) << found[i].text;
                        EXPECT_NEAR(found[i].score, byText[found[i].text], 1e-9) << found[i].text;
                        // Nothing better was left out: the i-th found is as good as the i-th best.
                        EXPECT_GE(found[i].score, every[i].score - 1e-9) << found[i].text << " vs " << every[i].text;
                        if (i > 0) {
                            EXPECT_GE(found[i - 1].score, found[i].score);
                        }
                        EXPECT_EQ(found[i].isTyped, found[i].text == typedLabel && !typed.empty());
                    }
                }
            }
        }
    }
}

TEST_P(Storages, AMarginKeepsTheWordsNearTheBestAndACapStillAnswers) {
    const RankingWeights weights = searchWeights();
    const KeyProximityChecker checker = proximity();
    const RandomLexicon lexicon = randomLexicon(99);
    load(lexicon);
    const storage::View view = storage::viewOf(dictionaries);
    const BackoffLanguageModel model(root.get(), view, dictionaries, {}, weights.backoff, {}, 0, true);
    const UniString typed = clusters("tesr");
    CandidateSearchRequest search = requestOver(view, weights, checker, model, typed);
    const std::vector<Scored> every = scoreEveryWord(lexicon, search);
    ASSERT_GT(every.size(), 16u);

    search.margin = 3;
    std::vector<FoundCandidate> found;
    ranking::searchCandidates(search, 16, found);
    std::size_t within = 0;
    while (within < every.size() && within < 16 && every[within].score >= every[0].score - 3 + 1e-9) ++within;
    ASSERT_GE(found.size(), within);
    for (std::size_t i = 0; i < within; ++i) EXPECT_EQ(found[i].text, every[i].text);
    for (const FoundCandidate& f : found) EXPECT_GE(f.score, every[0].score - 3 - 1e-9) << f.text;

    // An expansion cap ends the search early with what it found, never more than asked.
    search.margin = std::numeric_limits<double>::infinity();
    for (const std::size_t cap : {1u, 2u, 10u}) {
        search.maxExpansions = cap;
        ranking::searchCandidates(search, 16, found);
        EXPECT_LE(found.size(), 16u);
        EXPECT_LE(ranking::lastCandidateSearchStatistics().expanded, cap);
    }
}

// A token no word is near opens a large part of the lexicon; the thread does not keep that much
// storage afterwards, and the next search starts from what it keeps.
TEST_P(Storages, AFarTokensSearchLeavesNoLargeScratchBehind) {
    std::mt19937 rng(5);
    const std::string letters = "asdfghjklqwertyuiop";
    std::set<std::string> unique;
    while (unique.size() < 4000) {
        std::string word;
        const std::size_t length = 4 + rng() % 8;
        for (std::size_t i = 0; i < length; ++i) word += letters[rng() % letters.size()];
        unique.insert(word);
    }
    RandomLexicon lexicon;
    lexicon.words.assign(unique.begin(), unique.end());
    lexicon.base = testing::dictionaryHeader + "[words]\n";
    for (const std::string& word : lexicon.words) lexicon.base += word + "\t" + std::to_string(1 + rng() % 5000) + "\n";
    lexicon.user = testing::dictionaryHeader + "[words]\n";
    load(lexicon);
    const storage::View view = storage::viewOf(dictionaries);
    const RankingWeights weights = searchWeights();
    const KeyProximityChecker checker = proximity();
    const BackoffLanguageModel model(root.get(), view, dictionaries, {}, weights.backoff, {}, 0, true);
    const UniString far = clusters("zxcvbnmzxcvbnm");
    CandidateSearchRequest search = requestOver(view, weights, checker, model, far);
    std::vector<FoundCandidate> found;
    ranking::searchCandidates(search, 8, found);
    EXPECT_EQ(found.size(), 8u);
    const auto statistics = ranking::lastCandidateSearchStatistics();
    EXPECT_GT(statistics.peakBytes, std::size_t{1} << 20);
    EXPECT_LE(statistics.retainedBytes, std::size_t{1} << 20);

    // The next search answers as a fresh thread's would.
    const UniString typed = clusters(lexicon.words[17]);
    search.typed = typed;
    ranking::searchCandidates(search, 3, found);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0].text, lexicon.words[17]);
    std::vector<FoundCandidate> fresh;
    std::thread([&] { ranking::searchCandidates(search, 3, fresh); }).join();
    ASSERT_EQ(found.size(), fresh.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].text, fresh[i].text);
        EXPECT_EQ(found[i].score, fresh[i].score);
    }
}

// The image's key masks only cut paths: the same image with its masks section taken out (as
// written before images had them) gives the same words with the same scores, after as many
// expansions or more.
TEST_P(Storages, KeyMasksChangeNoAnswer) {
    if (!GetParam()) GTEST_SKIP() << "the trie keeps no key masks";
    namespace layout = image::layout;
    const RankingWeights weights = searchWeights();
    const KeyProximityChecker checker = proximity();
    std::size_t withMasks = 0, without = 0;
    for (uint32_t seed = 21; seed <= 26; ++seed) {
        owned.clear();
        root = std::make_shared<TrieNode<>>();
        const RandomLexicon lexicon = randomLexicon(seed);
        load(lexicon);
        // The copy: the masks section's kind made one this library skips, the checksum redone.
        std::string bytes = testing::readFile(dir.path() / "base.zynimg");
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        const uint32_t count = layout::read32(data + layout::sectionCountOffset);
        for (uint32_t i = 0; i < count; ++i) {
            const std::size_t entry = layout::sectionTableOffset + i * layout::sectionEntrySize;
            if (layout::read32(data + entry) == layout::keyMasks) layout::set32(bytes, entry, 1000);
        }
        layout::set64(bytes, layout::checksumOffset, layout::imageChecksum(bytes));
        const std::filesystem::path olderPath = dir.path() / "older.zynimg";
        std::ofstream(olderPath, std::ios::binary) << bytes;
        auto older = std::make_unique<LatinDictionary>(1, root);
        older->image = openDictionaryImage(olderPath);
        ASSERT_FALSE(older->image->hasKeyMasks());
        ASSERT_TRUE(owned[1]->image->hasKeyMasks());
        older->scoreSums = older->image->scoreSums();
        older->entryCounts = older->image->entryCounts();
        const std::vector<const LatinDictionary*> current = dictionaries;
        const std::vector<const LatinDictionary*> before = {owned[0].get(), older.get()};

        std::mt19937 rng(seed);
        for (int request = 0; request < 16; ++request) {
            // Long enough for the masks to be used (two words run together where one is short).
            UniString typed = clusters(lexicon.words[rng() % lexicon.words.size()]);
            while (typed.size() < ranking::keyMasksFromTyped) {
                const UniString more = clusters(lexicon.words[rng() % lexicon.words.size()]);
                typed.insert(typed.end(), more.begin(), more.end());
            }
            if (request % 3 == 1) typed.push_back("h");
            if (request % 3 == 2) typed[rng() % typed.size()] = "n";
            if (request % 4 == 3) typed.insert(typed.begin(), "'");
            std::string typedLabel;
            for (const std::string& g : typed) typedLabel += g;
            for (const bool completions : {true, false}) {
                SCOPED_TRACE("seed " + std::to_string(seed) + " typed '" + typedLabel + "'" +
                             (completions ? " completions" : " corrections"));
                std::vector<FoundCandidate> found[2];
                for (int side = 0; side < 2; ++side) {
                    dictionaries = side == 0 ? current : before;
                    const storage::View view = storage::viewOf(dictionaries);
                    const BackoffLanguageModel model(root.get(), view, dictionaries, {}, weights.backoff, {}, 0, true);
                    CandidateSearchRequest search = requestOver(view, weights, checker, model, typed);
                    search.completions = completions;
                    ranking::searchCandidates(search, 8, found[side]);
                    (side == 0 ? withMasks : without) += ranking::lastCandidateSearchStatistics().expanded;
                }
                ASSERT_EQ(found[0].size(), found[1].size());
                for (std::size_t i = 0; i < found[0].size(); ++i) {
                    EXPECT_EQ(found[0][i].text, found[1][i].text);
                    EXPECT_EQ(found[0][i].score, found[1][i].score);
                }
            }
        }
        dictionaries = current;
        owned.push_back(std::move(older));
    }
    EXPECT_LT(withMasks, without);
}

INSTANTIATE_TEST_SUITE_P(TrieAndImage, Storages, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Image" : "Trie"; });

// The configuration key: absent, the ranking takes its pool as before; present, each field is
// checked and written back.
TEST(CandidateSearchKey, ReadWrittenBackAndChecked) {
    nlohmann::json ranking = searchWeights();
    EXPECT_FALSE(ranking.contains("candidateSearch"));
    EXPECT_FALSE(ranking.get<RankingWeights>().candidateSearch.has_value());

    ranking["candidateSearch"] = {{"margin", 6.5}, {"maxExpansions", 4000}};
    const RankingWeights read = ranking.get<RankingWeights>();
    ASSERT_TRUE(read.candidateSearch.has_value());
    EXPECT_EQ(read.candidateSearch->margin, 6.5);
    EXPECT_EQ(read.candidateSearch->maxExpansions, 4000);
    EXPECT_EQ(nlohmann::json(read)["candidateSearch"], ranking["candidateSearch"]);

    const std::vector<nlohmann::json> bad = {
        {{"margin", -1}, {"maxExpansions", 0}},
        {{"margin", "6"}, {"maxExpansions", 0}},
        {{"margin", 6}, {"maxExpansions", -5}},
        {{"margin", 6}, {"maxExpansions", 2.5}},
        {{"margin", 6}},
        {{"maxExpansions", 0}},
    };
    for (const nlohmann::json& value : bad) {
        nlohmann::json j = ranking;
        j["candidateSearch"] = value;
        EXPECT_THROW(j.get<RankingWeights>(), nlohmann::json::exception) << value.dump();
    }
}

}  // namespace
}  // namespace zyn::nlp
