// Results depend on what the dictionaries hold, never on the order in which their storage keeps
// it: one dictionary written with its lines in two orders (so the trie's children are created
// in two orders) gives the same suggestions and spell results, confidences to the bit, with
// and without the ranking. The fixture is full of ties: equal scores everywhere, so equal
// confidences meet at the bound of every list.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "session_files.hpp"
#include "zynkey/zynkey.hpp"

namespace zyn::nlp {
namespace {

using testing::TempDir;

struct Vocabulary {
    std::vector<std::pair<std::string, int>> words;
    std::vector<std::pair<std::vector<std::string>, int>> ngrams;
};

// Three-letter words over a small alphabet with three scores, and two-word n-grams after a
// few contexts with two counts.
Vocabulary tiedVocabulary() {
    Vocabulary v;
    const std::string letters = "catorse";
    int i = 0;
    for (char a : letters) {
        for (char b : letters) {
            for (char c : std::string("tsre")) {
                v.words.push_back({std::string{a, b, c}, 1 + (i++ % 3)});
            }
        }
    }
    v.words.push_back({"the", 50});
    v.words.push_back({"a", 50});
    int j = 0;
    for (const std::string context : {"the", "a", "cat"}) {
        for (std::size_t k = 0; k < v.words.size(); k += 5) {
            v.ngrams.push_back({{context, v.words[k].first}, 2 + (j++ % 2)});
        }
    }
    return v;
}

// The dictionary file with the words and n-grams in the given order (forward or reversed).
std::string dictionaryText(const Vocabulary& v, bool reversed) {
    std::vector<std::pair<std::string, int>> words = v.words;
    auto ngrams = v.ngrams;
    if (reversed) {
        std::reverse(words.begin(), words.end());
        std::reverse(ngrams.begin(), ngrams.end());
    }
    std::string text = testing::dictionaryHeader + "[words]\n";
    for (const auto& [word, score] : words) text += word + "\t" + std::to_string(score) + "\n";
    const auto idOf = [&](const std::string& word) {
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (words[i].first == word) return static_cast<int>(i + 1);
        }
        ADD_FAILURE() << word;
        return 0;
    };
    text += "[ngrams]\n";
    for (const auto& [ngram, score] : ngrams) {
        text += std::to_string(idOf(ngram[0])) + "," + std::to_string(idOf(ngram[1])) + "\t" + std::to_string(score) + "\n";
    }
    return text;
}

std::string exactly(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%a", value);
    return buffer;
}

class TieOrder : public ::testing::TestWithParam<bool> {
  protected:
    TempDir dir;

    void load(LatinNlpSession& session, bool reversed) {
        const Vocabulary v = tiedVocabulary();
        const std::string name = reversed ? "reversed" : "forward";
        const std::string base = dir.write(name + ".txt", dictionaryText(v, reversed));
        const std::string user = dir.write(name + "-user.txt", testing::dictionaryHeader + "[words]\n");
        nlohmann::json config = testing::configJson(user, {base});
        if (GetParam()) {
            std::ifstream bundled(std::string(ZYN_TEST_SOURCE_DIR) + "/data/en/config.json");
            const nlohmann::json bundledConfig = nlohmann::json::parse(bundled);
            config["predictionWeights"]["ranking"] = bundledConfig.at("predictionWeights").at("ranking");
        }
        session.loadConfigFromFile(dir.writeJson(name + ".json", config));
    }

    static std::string answers(LatinNlpSession& session) {
        std::string out;
        const std::vector<std::vector<std::string>> contexts = {{}, {"the"}, {"a"}, {"cat"}, {"unknown"}};
        for (const std::string typed : {"", "c", "ca", "cat", "cst", "ote", "xyz", "tes", "sr"}) {
            for (const auto& previous : contexts) {
                for (const int limit : {1, 3, 8}) {
                    const SuggestionRequestFlags flags(static_cast<uint32_t>(limit) | (3u << 8));
                    std::vector<std::unique_ptr<SuggestionCandidate>> results;
                    session.suggest(typed, previous, flags, results);
                    out += "suggest '" + typed + "' " + std::to_string(previous.size()) + " " + std::to_string(limit) + ":";
                    for (const auto& r : results) {
                        out += " " + r->text + "=" + exactly(r->confidence) + (r->isEligibleForAutoCommit ? "!" : "");
                    }
                    const SpellingResult spelled = session.spell(typed, previous, flags);
                    out += " | spell " + std::to_string(spelled.suggestionAttributes);
                    for (const std::string& s : spelled.suggestions) out += " " + s;
                    out += "\n";
                }
            }
        }
        return out;
    }
};

TEST_P(TieOrder, TheStorageOrderOfEntriesDoesNotChangeAnyResult) {
    LatinNlpSession forward;
    LatinNlpSession reversed;
    load(forward, false);
    load(reversed, true);
    // The two tries really hold their children in other orders.
    ASSERT_NE(forward.state.root->children.front()->key, reversed.state.root->children.front()->key);
    EXPECT_EQ(answers(forward), answers(reversed));
}

INSTANTIATE_TEST_SUITE_P(RankingOffAndOn, TieOrder, ::testing::Bool());

}  // namespace
}  // namespace zyn::nlp
