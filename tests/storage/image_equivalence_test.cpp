// A base dictionary loaded from its text file and the same dictionary mapped from its image give
// the same answers, to the bit: suggestions (texts, order, confidences, flags), spell results,
// forget and unforget, and the saved user dictionary, with the ranking on and off, before and
// after training. The user dictionary lives in the trie either way; with the image it shares
// no node with the base dictionary, so every answer that mixes the two goes through the walk
// over both storages.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "session_files.hpp"
#include "zynkey/zynkey.hpp"

namespace zyn::nlp {
namespace {

using testing::TempDir;

const std::filesystem::path sourceDir = ZYN_TEST_SOURCE_DIR;

std::string exactly(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%a", value);
    return buffer;
}

// Compiles the text dictionary at `text` into an image at `image`.
void compile(const std::filesystem::path& text, const std::filesystem::path& image) {
    LatinDictionary source(1);
    source.loadFromDisk(text);
    writeDictionaryImage(source, image);
}

// One request's answer as a line: suggestions with their confidences and flags, then the spell
// result of the same word.
void answer(LatinNlpSession& session, const std::string& typed, const std::vector<std::string>& previous,
            uint32_t flags, std::string& out) {
    std::vector<std::unique_ptr<SuggestionCandidate>> results;
    session.suggest(typed, previous, SuggestionRequestFlags(flags), results);
    out += "suggest '" + typed + "' after";
    for (const std::string& word : previous) out += " " + word;
    out += " flags " + std::to_string(flags) + ":";
    for (const auto& r : results) {
        out += " " + r->text + "=" + exactly(r->confidence) + (r->isEligibleForAutoCommit ? "!" : "") +
               (r->isEligibleForUserRemoval ? "" : "-");
    }
    const SpellingResult spelled = session.spell(typed, previous, SuggestionRequestFlags(flags));
    out += " | spell " + std::to_string(spelled.suggestionAttributes);
    for (const std::string& s : spelled.suggestions) out += " " + s;
    out += "\n";
}

// ---------------------------------------------------------------------------------------------
// A small fixture with every kind of entry.

const std::string fixtureBase = testing::dictionaryHeader + R"([words]
the	900
The	40
cat	120
cats	60
catalog	15
cathode	9
car	200
care	80
caring	30
damn	50	p
secret	70	h
Paris	45
paris	3
über	12
Über	4
café	25
naïve	8
👍	6
big	4294967400
bigger	20
a	700
house	150
sat	40
on	300
mat	12
to	500
go	200
home	150
[ngrams]
1,3	40
1,4	10
1,16	30
2,3	5
-2,1	60
-2,2	20
-2,-2,1	15
1,3,23	12
1,3,23,24	7
3,23	9
23,24	30
24,1	50
24,1,25	4
17,1	25
17,3	5
26,27	80
26,27,28	40
27,28	30
20,21	4294967999
[shortcuts]
brb	be right back
ty	thank you
)";

const std::string fixtureUser = testing::dictionaryHeader + R"([words]
cat	30
catnip	12
zynkey	40
cathode	0	h
the	10
[ngrams]
5,1	3
1,2	6
1,3	4
[shortcuts]
ty	thanks a lot
zk	zynkey
)";

const char* const fixtureTyped[] = {"", "c", "ca", "cat", "cats", "catn", "Cat", "CAT", "ct", "cta", "car", "xar",
                                    "th", "the", "The", "teh", "da", "damn", "sec", "secret", "pa", "Paris", "paris",
                                    "PARIS", "ub", "über", "Über", "cafe", "café", "naive", "👍", "big", "bi", "zy",
                                    "zynkey", "brb", "ty", "zk", "a", "h", "hous", "sa", "on", "o", "g", "go", "hom"};

class FixtureEquivalence : public ::testing::TestWithParam<bool> {
  protected:
    TempDir dir;

    void load(LatinNlpSession& session, bool image, const std::string& name) {
        const std::filesystem::path baseText = dir.write("base.txt", fixtureBase);
        std::string base = baseText.string();
        if (image) {
            base = (dir.path() / "base.image").string();
            if (!std::filesystem::exists(base)) compile(baseText, base);
        }
        const std::string user = dir.write(name + "-user.txt", fixtureUser);
        nlohmann::json config = testing::configJson(user, {base});
        if (GetParam()) {
            std::ifstream bundled(sourceDir / "data" / "en" / "config.json");
            config["predictionWeights"]["ranking"] = nlohmann::json::parse(bundled).at("predictionWeights").at("ranking");
        }
        config["keyProximityChecker"] = {{"enabled", true}, {"mapping", {{"c", {"x", "v"}}, {"a", {"s", "q"}}}}};
        session.loadConfigFromFile(dir.writeJson(name + ".json", config));
    }

    static std::string answers(LatinNlpSession& session) {
        std::string out;
        const std::vector<std::vector<std::string>> contexts = {{}, {"the"}, {"The"}, {"THE"}, {"cat"}, {"the", "cat"},
                                                                {"the", "cat", "sat"}, {"zynkey"}, {"to", "go"}, {"big"}};
        // Limits, n-gram levels, casing, offensive and hidden words allowed.
        const uint32_t variants[] = {5u | (3u << 8), 1u | (1u << 8), 10u | (4u << 8), 5u | (2u << 8) | (1u << 12),
                                     5u | (2u << 8) | (12u << 12), 8u | (3u << 8) | (1u << 16) | (1u << 17)};
        for (const char* typed : fixtureTyped) {
            for (const auto& previous : contexts) {
                for (const uint32_t flags : variants) answer(session, typed, previous, flags, out);
            }
        }
        return out;
    }
};

TEST_P(FixtureEquivalence, TextAndImageGiveTheSameAnswers) {
    LatinNlpSession text;
    LatinNlpSession image;
    load(text, false, "text");
    load(image, true, "image");
    ASSERT_EQ(text.state.dictionaries[1]->image, nullptr);
    ASSERT_NE(image.state.dictionaries[1]->image, nullptr);
    // The image's entries are not in the trie: only the user dictionary's are.
    for (const auto& child : image.state.root->children) {
        EXPECT_FALSE(child->properties.contains(1)) << child->key;
    }
    EXPECT_EQ(answers(text), answers(image));

    // Training, with contexts through words only the base dictionary holds.
    const std::vector<std::vector<std::string>> sentences = {
        {"the", "cat", "sat", "on", "the", "mat"}, {"the", "catalog", "of", "Paris"}, {"über", "café", "naïve"},
        {"go", "home", "zynkey"},                   {"big", "bigger", "big"},          {"cathode"}};
    for (const auto& sentence : sentences) {
        text.train(text.state.dictionaries[0].get(), sentence, 3);
        image.train(image.state.dictionaries[0].get(), sentence, 3);
    }
    EXPECT_EQ(answers(text), answers(image));

    // Forgetting a base word blocks it, a user word goes; unforgetting lifts the block.
    for (const char* word : {"car", "catnip", "Paris", "über", "nothing"}) {
        EXPECT_EQ(text.forget(word), image.forget(word)) << word;
    }
    EXPECT_EQ(answers(text), answers(image));
    for (const char* word : {"car", "cathode", "Paris"}) EXPECT_EQ(text.unforget(word), image.unforget(word)) << word;
    EXPECT_EQ(answers(text), answers(image));

    // The saved user dictionaries hold the same entries. Their lines come in another order: a
    // save writes the trie's order of creation, and with the text file the user dictionary's
    // new words were created among the base dictionary's. An image is built in an order of its
    // own, so the images of the two saved files compare their content.
    text.persistDictionary(0);
    image.persistDictionary(0);
    const auto contentOf = [](const std::filesystem::path& path) {
        LatinDictionary saved(0);
        saved.loadFromDisk(path);
        return buildDictionaryImage(saved);
    };
    EXPECT_EQ(contentOf(text.state.dictionaries[0]->filePath), contentOf(image.state.dictionaries[0]->filePath));
}

INSTANTIATE_TEST_SUITE_P(RankingOffAndOn, FixtureEquivalence, ::testing::Bool());

// ---------------------------------------------------------------------------------------------
// The bundled data: requests made from the dictionary's own n-grams, as a keyboard makes them
// (every prefix of a word after its two previous words, the next word, a misspelling of the
// word), at the bundled configuration and with the ranking off.

struct Typing {
    std::vector<std::string> previous;
    std::string word;
};

// Every `step`-th trigram of the dictionary, as two previous words and a word.
std::vector<Typing> typingFrom(LatinNlpSession& session, std::size_t step) {
    std::vector<Typing> typing;
    std::size_t seen = 0;
    algorithms::ngrams::forEachNgram(
        session.state.root.get(), 1, 3, 3,
        [&](std::span<const std::vector<std::string>> words, EntryType, TrieNode<>*, NgramEntryProperties*) {
            if (seen++ % step != 0) return;
            Typing t;
            for (std::size_t i = 0; i < 2; ++i) {
                std::string word;
                str::toStdString(words[i], word);
                t.previous.push_back(word);
            }
            str::toStdString(words[2], t.word);
            typing.push_back(std::move(t));
        });
    return typing;
}

// A misspelling of the word: two letters swapped, a letter dropped or doubled, by position.
std::string misspelled(const std::string& word, std::size_t i) {
    if (word.size() < 3) return word + "e";
    std::string out = word;
    switch (i % 3) {
        case 0: std::swap(out[1], out[2]); break;
        case 1: out.erase(out.size() / 2, 1); break;
        default: out.insert(out.size() / 2, 1, out[out.size() / 2]); break;
    }
    return out;
}

class BundledEquivalence : public ::testing::TestWithParam<bool> {
  protected:
    TempDir dir;
    std::filesystem::path image = dir.path() / "en-base.image";

    void load(LatinNlpSession& session, bool mapped, const std::string& name) {
        std::ifstream bundled(sourceDir / "data" / "en" / "config.json");
        nlohmann::json config = nlohmann::json::parse(bundled);
        const std::filesystem::path text = sourceDir / "data" / "en" / "en-base.zyndic";
        if (mapped && !std::filesystem::exists(image)) compile(text, image);
        config["baseDictionaries"] = {(mapped ? image : text).string()};
        config["userDictionary"] = (dir.path() / (name + "-user.zyndic")).string();
        if (!GetParam()) config["predictionWeights"].erase("ranking");
        session.loadConfigFromFile(dir.writeJson(name + ".json", config));
    }
};

TEST_P(BundledEquivalence, TextAndImageGiveTheSameAnswers) {
    LatinNlpSession text;
    LatinNlpSession mapped;
    load(text, false, "text");
    load(mapped, true, "mapped");
    const std::vector<Typing> typing = typingFrom(text, 1000);
    ASSERT_GT(typing.size(), 40u);
    const uint32_t flags = 5u | (3u << 8);
    const auto replay = [&](LatinNlpSession& session) {
        std::string out;
        for (std::size_t i = 0; i < typing.size(); ++i) {
            const Typing& t = typing[i];
            answer(session, "", t.previous, flags, out);
            UniString clusters;
            str::toUniString(t.word, clusters, "");
            std::string prefix;
            for (const std::string& cluster : clusters) {
                prefix += cluster;
                answer(session, prefix, t.previous, flags, out);
            }
            answer(session, misspelled(t.word, i), t.previous, flags, out);
        }
        return out;
    };
    EXPECT_EQ(replay(text), replay(mapped));
    for (const Typing& t : typing) {
        std::vector<std::string> sentence = t.previous;
        sentence.push_back(t.word);
        sentence.push_back("zynkeyboards");
        text.train(text.state.dictionaries[0].get(), sentence, 3);
        mapped.train(mapped.state.dictionaries[0].get(), sentence, 3);
    }
    EXPECT_EQ(replay(text), replay(mapped));
}

INSTANTIATE_TEST_SUITE_P(RankingOffAndOn, BundledEquivalence, ::testing::Bool());

}  // namespace
}  // namespace zyn::nlp
