// End-to-end tests of the zynkey tool: every command run as a process on small fixtures, with its
// exact output format, its errors and exit codes. Each test gets its own XDG_DATA_HOME, so the
// user dictionary starts empty and nothing outside a temporary folder is touched.
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <zynkey/zynkey.hpp>

#include "tool_process.hpp"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

using namespace tool_test;

class ToolTest : public ::testing::Test {
  protected:
    fs::path tmp;
    // The fixture configuration in the temporary folder: its base dictionary is the fixture's,
    // its user dictionary data/zynkey/fixture-user.zyndic beside it (a configuration's relative
    // paths are read against its folder).
    fs::path config;

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zynkey-tool-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        tmp = pattern;
        fs::create_directories(tmp / "data");
        nlohmann::json json = nlohmann::json::parse(readFile(fixtures / "config.json"));
        json["baseDictionaries"] = {(fixtures / "small.zyndic").string()};
        json["userDictionary"] = "data/zynkey/fixture-user.zyndic";
        config = tmp / "config.json";
        writeFile(config, json.dump(2));
    }
    void TearDown() override { fs::remove_all(tmp); }

    fs::path userDictionary() const { return tmp / "data" / "zynkey" / "fixture-user.zyndic"; }

    // Runs the tool with the arguments and the given standard input, in the folder cwd
    // (default: the temporary folder), with XDG_DATA_HOME in the temporary folder.
    Outcome run(const std::vector<std::string>& args, const std::string& input = "", const fs::path& cwd = {},
                const std::string& dataHome = {}) {
        return runTool(args, input, tmp, cwd.empty() ? tmp : cwd, dataHome.empty() ? tmp / "data" : fs::path(dataHome));
    }

    // The same with the fixture configuration.
    Outcome tool(std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin() + (args.size() > 1 && (args[0] == "dict" || args[0] == "eval") ? 2 : 1),
                    {"--config", config.string()});
        return run(args, input);
    }
};

// --- suggest ------------------------------------------------------------------------------

TEST_F(ToolTest, SuggestPrintsTextTabConfidenceBestFirst) {
    Outcome r = tool({"suggest", "--limit", "3", "hel"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto out = lines(r.out);
    ASSERT_FALSE(out.empty());
    EXPECT_LE(out.size(), 3u);
    const std::regex line(R"(([^\t]+)\t(-?[0-9]+\.[0-9]{6}))");
    double previous = 1e9;
    for (const auto& l : out) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, line)) << l;
        double confidence = std::stod(m[2]);
        EXPECT_LE(confidence, previous);
        previous = confidence;
    }
    EXPECT_EQ(out[0].substr(0, out[0].find('\t')), "hello");  // the most frequent completion
    EXPECT_TRUE(r.err.empty());
}

TEST_F(ToolTest, SuggestJsonParsesBackIntoCandidates) {
    Outcome r = tool({"suggest", "--json", "--casing", "upper", "wrold"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto json = nlohmann::json::parse(r.out);
    ASSERT_TRUE(json.is_array());
    ASSERT_FALSE(json.empty());
    std::vector<std::string> texts;
    for (const auto& item : json) {
        zyn::nlp::SuggestionCandidate candidate;
        zyn::nlp::from_json(item, candidate);  // all five keys present with their types
        texts.push_back(candidate.text);
        EXPECT_TRUE(candidate.secondaryText.empty());
    }
    EXPECT_EQ(texts[0], "WORLD");
}

TEST_F(ToolTest, SuggestEmptyWordPredictsNextWords) {
    // The library looks the context up among the entries of the dictionary in slot 0 (the user
    // dictionary), so the word before the cursor must have been used once; the continuations
    // then come from every dictionary.
    ASSERT_EQ(tool({"train", "--save", "-"}, "good.").exitCode, 0);
    Outcome r = tool({"suggest", "--context", "good", ""});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto out = lines(r.out);
    ASSERT_GE(out.size(), 2u);
    EXPECT_THAT(out[0], StartsWith("morning\t"));
    EXPECT_THAT(out[1], StartsWith("night\t"));
}

// --- spell --------------------------------------------------------------------------------

TEST_F(ToolTest, SpellWordsPrintsPositionWordVerdictAndSuggestions) {
    Outcome r = tool({"spell", "--words"}, "hello\nhelo\n\nHello\nHELLO\nzqxjv\nJohn\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto out = lines(r.out);
    ASSERT_EQ(out.size(), 7u) << r.out;
    for (const auto& l : out) EXPECT_EQ(std::count(l.begin(), l.end(), '\t'), 3) << l;
    EXPECT_EQ(out[0], "1:1\thello\tvalid\t");
    EXPECT_THAT(out[1], StartsWith("2:1\thelo\ttypo\thello"));
    EXPECT_EQ(out[2], "3:1\t\tunspecified\t");
    EXPECT_EQ(out[3], "4:1\tHello\tvalid\t");  // a known word with an initial capital
    EXPECT_EQ(out[4], "5:1\tHELLO\tvalid\t");
    EXPECT_EQ(out[5], "6:1\tzqxjv\ttypo\t");  // no near word: empty last field
    EXPECT_EQ(out[6], "7:1\tJohn\tvalid\t");
    // Words given as arguments have no position: three fields.
    EXPECT_EQ(tool({"spell", "hello", "zqxjv"}).out, "hello\tvalid\t\nzqxjv\ttypo\t\n");
}

TEST_F(ToolTest, SpellExactTurnsTheLowerCaseRetryOff) {
    Outcome r = tool({"spell", "--exact", "Hello", "hello"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto out = lines(r.out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_THAT(out[0], StartsWith("Hello\ttypo\t"));
    EXPECT_THAT(out[0], HasSubstr("hello"));
    EXPECT_EQ(out[1], "hello\tvalid\t");
}

TEST_F(ToolTest, SpellStreamsTenThousandWordsThroughOneProcess) {
    std::string input;
    for (int i = 0; i < 5000; ++i) input += "world\nwrold\n";
    Outcome r = tool({"spell", "--limit", "2"}, input);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto out = lines(r.out);
    ASSERT_EQ(out.size(), 10000u);
    EXPECT_EQ(out[9998], "9999:1\tworld\tvalid\t");
    EXPECT_THAT(out[9999], StartsWith("10000:1\twrold\ttypo\tworld"));
}

TEST_F(ToolTest, SpellReadsRunningTextWordByWord) {
    // Punctuation is not part of a word; numbers, URLs and e-mail addresses are not checked.
    const std::string text =
        "Hello, wrold! The quick (brown) fox: 3 dogs at 10:30, 2nd place.\n"
        "See https://example.com/a,b or www.example.org and mail john@example.com; \"Paris\" helo.\n"
        "\n"
        "I am happy\u2014don't care.\n";
    Outcome r = tool({"spell"}, text);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> words;
    for (const auto& l : lines(r.out)) {
        EXPECT_EQ(std::count(l.begin(), l.end(), '\t'), 3) << l;
        const auto word = l.find('\t') + 1;
        words.push_back(l.substr(word, l.find('\t', word) - word));
    }
    const std::vector<std::string> expected = {"Hello", "wrold", "The",   "quick", "brown", "fox", "dogs", "at", "place",
                                               "See",   "or",    "and",   "mail",  "Paris", "helo", "I",   "am",
                                               "happy", "don't", "care"};
    EXPECT_EQ(words, expected) << r.out;
    EXPECT_THAT(r.out, HasSubstr("1:1\tHello\tvalid\t\n"));
    EXPECT_THAT(r.out, HasSubstr("\n1:8\twrold\ttypo\tworld"));
    EXPECT_THAT(r.out, HasSubstr("\n2:83\thelo\ttypo\thel"));
    EXPECT_THAT(r.out, HasSubstr("\n4:12\tdon't\t"));  // the dash before it is one character (three bytes)

    // Words joined by hyphens stay one word; possessives, acronyms and compounds of known words
    // are valid in running text, a compound with an unknown part is a typo as a whole.
    Outcome compounds = tool({"spell"}, "good-morning John's HTML cat-house cat-hoose, well - known 3-day.\n");
    EXPECT_EQ(compounds.out,
              "1:1\tgood-morning\tvalid\t\n1:14\tJohn's\tvalid\t\n1:21\tHTML\tvalid\t\n1:26\tcat-house\tvalid\t\n"
              "1:36\tcat-hoose\ttypo\t\n1:47\twell\ttypo\t\n1:54\tknown\ttypo\t\n1:62\tday\ttypo\tdog\n")
        << compounds.err;
    // Words given as arguments get the same rules, each word on its own: numbers, e-mail
    // addresses and emoji are not checked.
    EXPECT_EQ(tool({"spell", "cat-house", "42", "john@example.com", "\xF0\x9F\x91\x8D"}).out,
              "cat-house\tvalid\t\n42\tunspecified\t\njohn@example.com\tunspecified\t\n\xF0\x9F\x91\x8D\tunspecified\t\n");
    // The corrections of a capitalised word keep its capital.
    EXPECT_THAT(tool({"spell", "Wrold"}).out, StartsWith("Wrold\ttypo\tWorld"));

    // --words keeps one word per line: the whole line is the word.
    Outcome perLine = tool({"spell", "--words"}, "hello, world\n");
    EXPECT_THAT(perLine.out, StartsWith("1:1\thello, world\t"));
    EXPECT_EQ(lines(perLine.out).size(), 1u);
}

TEST_F(ToolTest, SpellListPrintsOnlyTheMisspelledWords) {
    // Every misspelled occurrence, in the order of the text, as hunspell -l prints them.
    Outcome text = tool({"spell", "-l"}, "Hello wrold, the helo cat.\nzqxjv 42 john@example.com wrold\n");
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out, "wrold\nhelo\nzqxjv\nwrold\n");
    EXPECT_EQ(tool({"spell", "-l", "hello", "helo", "42", "Wrold"}).out, "helo\nWrold\n");
    EXPECT_EQ(tool({"spell", "-l", "--words"}, "hello\nhelo\n\nhello, world\n").out, "helo\nhello, world\n");
    EXPECT_EQ(tool({"spell", "-l"}, "hello world\n").out, "");
}

TEST_F(ToolTest, SpellColumnsCountCharactersFromOne) {
    // ï is two bytes, the emoji four, the tab one character: columns count characters.
    Outcome r = tool({"spell", "--limit", "0"}, "na\u00efve \U0001F600 helo\n\thelo\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "1:1\tna\u00efve\ttypo\t\n1:9\thelo\ttypo\t\n2:2\thelo\ttypo\t\n");
}

// --- train, dict --------------------------------------------------------------------------

TEST_F(ToolTest, TrainSavesTheUserDictionaryAndItIsUsedNextTime) {
    Outcome before = tool({"spell", "--exact", "zebra", "quokka"});
    EXPECT_THAT(before.out, HasSubstr("zebra\ttypo"));
    Outcome r = tool({"train", "--save", (fixtures / "training.txt").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("trained 3 sentences, 13 words into dictionary 0"));
    EXPECT_THAT(r.out, HasSubstr("saved " + userDictionary().string()));
    Outcome after = tool({"spell", "zebra", "quokka", "sings"});
    EXPECT_EQ(after.out, "zebra\tvalid\t\nquokka\tvalid\t\nsings\tvalid\t\n");
    // Punctuation and spaces are not words.
    Outcome info = tool({"dict", "info", userDictionary().string()});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_THAT(info.out, HasSubstr("words\t11\t"));
    EXPECT_THAT(info.out, HasSubstr("2-grams\t"));
    // The trained n-grams now predict "the" after "quokka meet".
    Outcome next = tool({"suggest", "--context", "quokka meet", ""});
    EXPECT_THAT(next.out, StartsWith("the\t"));
}

TEST_F(ToolTest, TrainWithoutSaveLeavesTheFileAlone) {
    Outcome r = run({"train", "--config", config.string(), "-"}, "one new sentence here.");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.out, Not(HasSubstr("saved")));
    EXPECT_THAT(r.out, HasSubstr("in memory only: nothing changed on disk"));
    EXPECT_THAT(r.out, Not(HasSubstr("into dictionary 0 (")));
    EXPECT_THAT(readFile(userDictionary()), Not(HasSubstr("sentence")));
}

TEST_F(ToolTest, DictInfoCountsEntriesPerTypeWithScoreSums) {
    Outcome r = tool({"dict", "info", (fixtures / "small.zyndic").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("schema\thttps://schemas.zynkey.org/nlp/v0~draft1/zyndic.txt\n"));
    EXPECT_THAT(r.out, HasSubstr("encoding\tutf-8\n"));
    EXPECT_THAT(r.out, HasSubstr("words\t33\tscore sum 616\n"));
    EXPECT_THAT(r.out, HasSubstr("2-grams\t9\tscore sum 57\n"));
    EXPECT_THAT(r.out, HasSubstr("3-grams\t3\tscore sum 23\n"));
    EXPECT_THAT(r.out, HasSubstr("shortcuts\t1\t"));
}

TEST_F(ToolTest, DictCheckReportsOkOrTheFirstErrorWithItsLine) {
    Outcome ok = tool({"dict", "check", (fixtures / "small.zyndic").string()});
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_THAT(ok.out, HasSubstr("ok (33 words, 12 n-grams, 1 shortcuts)"));

    const std::string bad = (fixtures / "malformed.zyndic").string();
    Outcome r = tool({"dict", "check", bad});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "zynkey: " + bad + ":7: Invalid line!\n");

    struct Case {
        std::string content;
        std::string message;
    };
    const Case cases[] = {
        {"[words]\nhello\t5\n[sections]\n", ":3: Encountered invalid section name!"},
        {"#~encoding: UTF-8\n[words]\n", ":1: Invalid or unsupported encoding: 'UTF-8'"},
        {"[words]\nhello\tlots\n", ":2: a score or word id is not a number"},
        {"[words]\nhello\t5\n\n[ngrams]\n1,x\t3", ":5: a score or word id is not a number"},
    };
    for (const auto& c : cases) {
        writeFile(tmp / "case.zyndic", c.content);
        Outcome e = tool({"dict", "check", (tmp / "case.zyndic").string()});
        EXPECT_EQ(e.exitCode, 1) << c.content;
        EXPECT_EQ(e.err, "zynkey: " + (tmp / "case.zyndic").string() + c.message + "\n") << c.content;
    }
}

// compile makes an image that info and check read, decompile turns it back into text, and the
// text compiles to the same bytes.
TEST_F(ToolTest, DictCompileAndDecompileImages) {
    const std::string image = (tmp / "small.zynimg").string();
    Outcome compiled = tool({"dict", "compile", (fixtures / "small.zyndic").string(), image});
    ASSERT_EQ(compiled.exitCode, 0) << compiled.err;
    const std::string bytes = readFile(image);
    EXPECT_EQ(compiled.out, "wrote " + image + ": " + std::to_string(bytes.size()) +
                                " bytes (33 words, 12 n-grams, 1 shortcuts)\n");
    EXPECT_TRUE(compiled.err.empty()) << compiled.err;
    EXPECT_THAT(bytes, StartsWith("\x89ZYNIMG\n"));

    Outcome info = tool({"dict", "info", image});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_THAT(info.out, HasSubstr("format\tdictionary image, version 1\n"));
    EXPECT_THAT(info.out, HasSubstr("size\t" + std::to_string(bytes.size()) + " bytes\n"));
    // The same entries and sums as the text file's info.
    EXPECT_THAT(info.out, HasSubstr("words\t33\tscore sum 616\n2-grams\t9\tscore sum 57\n3-grams\t3\tscore sum 23\n"
                                    "shortcuts\t1\tscore sum 1\n"));
    Outcome check = tool({"dict", "check", image});
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_EQ(check.out, image + ": ok (33 words, 12 n-grams, 1 shortcuts): dictionary image version 1, checksum and "
                                 "structure verified\n");

    const std::string text = (tmp / "back.zyndic").string();
    Outcome decompiled = tool({"dict", "decompile", image, text});
    ASSERT_EQ(decompiled.exitCode, 0) << decompiled.err;
    EXPECT_EQ(decompiled.out, "wrote " + text + ": 33 words, 12 n-grams, 1 shortcuts\n");
    EXPECT_EQ(tool({"dict", "check", text}).exitCode, 0);
    Outcome toStdout = tool({"dict", "decompile", image, "-"});
    EXPECT_EQ(toStdout.out, readFile(text));
    Outcome again = tool({"dict", "compile", text, (tmp / "again.zynimg").string()});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(readFile(tmp / "again.zynimg"), bytes);
    // An image compiles too (to the same bytes).
    Outcome fromImage = tool({"dict", "compile", image, (tmp / "from-image.zynimg").string()});
    ASSERT_EQ(fromImage.exitCode, 0) << fromImage.err;
    EXPECT_EQ(readFile(tmp / "from-image.zynimg"), bytes);
}

TEST_F(ToolTest, DictImageErrorsNameTheFile) {
    const std::string image = (tmp / "small.zynimg").string();
    ASSERT_EQ(tool({"dict", "compile", (fixtures / "small.zyndic").string(), image}).exitCode, 0);
    std::string damaged = readFile(image);
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x10);
    writeFile(tmp / "damaged.zynimg", damaged);
    const std::string bad = (tmp / "damaged.zynimg").string();
    const std::string message = "zynkey: Not a valid dictionary image '" + bad + "': checksum mismatch: the file is damaged\n";
    for (const char* command : {"info", "check"}) {
        Outcome r = tool({"dict", command, bad});
        EXPECT_EQ(r.exitCode, 1) << command;
        EXPECT_EQ(r.err, message) << command;
    }
    Outcome decompile = tool({"dict", "decompile", bad, (tmp / "out.zyndic").string()});
    EXPECT_EQ(decompile.exitCode, 1);
    EXPECT_EQ(decompile.err, message);
    EXPECT_FALSE(fs::exists(tmp / "out.zyndic"));
    writeFile(tmp / "cut.zynimg", damaged.substr(0, 100));
    Outcome cut = tool({"dict", "check", (tmp / "cut.zynimg").string()});
    EXPECT_EQ(cut.exitCode, 1);
    EXPECT_THAT(cut.err, HasSubstr("'" + (tmp / "cut.zynimg").string() + "': truncated: the file has 100 of its "));

    // A text with an error is reported with its line, and nothing is written.
    const std::string malformed = (fixtures / "malformed.zyndic").string();
    Outcome text = tool({"dict", "compile", malformed, (tmp / "never.zynimg").string()});
    EXPECT_EQ(text.exitCode, 1);
    EXPECT_EQ(text.err, "zynkey: " + malformed + ":7: Invalid line!\n");
    EXPECT_FALSE(fs::exists(tmp / "never.zynimg"));
    // A folder that does not exist.
    const std::string nowhere = (tmp / "no-such-folder" / "x.zynimg").string();
    Outcome write = tool({"dict", "compile", (fixtures / "small.zyndic").string(), nowhere});
    EXPECT_EQ(write.exitCode, 1);
    EXPECT_EQ(write.err, "zynkey: Cannot open file '" + nowhere + "'\n");
    // Both commands say what they do.
    for (const char* command : {"compile", "decompile"}) {
        Outcome help = tool({"dict", command, "--help"});
        EXPECT_EQ(help.exitCode, 0) << command;
        EXPECT_THAT(help.out, HasSubstr("image")) << command;
    }
}

TEST_F(ToolTest, DictBuildMakesALoadableDictionaryWithCountedNgrams) {
    Outcome r = tool({"dict", "build", "--words", (fixtures / "wordcounts.txt").string(), "--ngrams-from",
                  (fixtures / "sentences.txt").string(), "--out", (tmp / "built.zyndic").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string built = readFile(tmp / "built.zyndic");
    EXPECT_THAT(built, StartsWith("#~schema: https://schemas.zynkey.org/nlp/v0~draft1/zyndic.txt\n#~encoding: utf-8\n"));
    EXPECT_THAT(built, HasSubstr("\nmorning\t20\n"));
    // "good morning" at the start of a sentence: (S, good), (S, S, good), (good, morning), (S, good, morning).
    EXPECT_THAT(built, HasSubstr("\n-2,3\t1\n"));
    EXPECT_THAT(built, HasSubstr("\n3,4\t1\n"));
    EXPECT_THAT(built, HasSubstr("\n-2,3,4\t1\n"));
    Outcome check = tool({"dict", "check", (tmp / "built.zyndic").string()});
    EXPECT_EQ(check.exitCode, 0) << check.err;

    writeFile(tmp / "badcounts.txt", "hello 5\nworld many\n");
    Outcome bad = tool({"dict", "build", "--words", (tmp / "badcounts.txt").string()});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.err, "zynkey: " + (tmp / "badcounts.txt").string() + ":2: expected 'word count'\n");
}

TEST_F(ToolTest, SavingIntoABaseDictionaryNeedsForce) {
    fs::create_directories(tmp / "conf");
    fs::copy_file(fixtures / "config.json", tmp / "conf" / "config.json");
    fs::copy_file(fixtures / "small.zyndic", tmp / "conf" / "small.zyndic");
    const std::string config = (tmp / "conf" / "config.json").string();
    const std::string base = (tmp / "conf" / "small.zyndic").string();
    const std::string before = readFile(base);

    Outcome refused = run({"train", "--config", config, "--dictionary", "1", "--save", "-"}, "a glorp sentence.");
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.err, "zynkey: train: dictionary 1 is a base dictionary (" + base +
                               "): saving into it needs --force\n");
    EXPECT_EQ(readFile(base), before);

    Outcome inMemory = run({"train", "--config", config, "--dictionary", "1", "-"}, "a glorp sentence.");
    EXPECT_EQ(inMemory.exitCode, 0) << inMemory.err;
    EXPECT_THAT(inMemory.out, HasSubstr("nothing changed on disk"));
    EXPECT_EQ(readFile(base), before);

    Outcome forced = run({"train", "--config", config, "--dictionary", "1", "--save", "--force", "-"}, "a glorp sentence.");
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_THAT(forced.out, HasSubstr("saved " + base));
    EXPECT_THAT(readFile(base), HasSubstr("\nglorp\t"));
    EXPECT_THAT(readFile(userDictionary()), Not(HasSubstr("glorp")));
}

TEST_F(ToolTest, UserDictAndNoUserDictChooseTheUserDictionary) {
    const std::string mine = (tmp / "elsewhere" / "mine.zyndic").string();
    Outcome saved = tool({"train", "--user-dict", mine, "--save", "-"}, "the florbix sings.");
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_THAT(saved.out, HasSubstr("saved " + mine));
    EXPECT_THAT(readFile(mine), HasSubstr("\nflorbix\t"));
    EXPECT_FALSE(fs::exists(userDictionary()));  // the configuration's was not touched
    EXPECT_EQ(tool({"spell", "--user-dict", mine, "florbix"}).out, "florbix\tvalid\t\n");
    EXPECT_THAT(tool({"spell", "florbix"}).out, StartsWith("florbix\ttypo\t"));

    // Without a user dictionary nothing is read or written, and --save says so.
    ASSERT_EQ(tool({"train", "--save", "-"}, "the quokka sings.").exitCode, 0);
    const std::string user = readFile(userDictionary());
    Outcome none = tool({"spell", "--no-user-dict", "quokka"});
    EXPECT_EQ(none.exitCode, 0) << none.err;
    EXPECT_THAT(none.out, StartsWith("quokka\ttypo\t"));
    Outcome refused = tool({"train", "--no-user-dict", "--save", "-"}, "the zorblat sings.");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "zynkey: train: cannot --save: --no-user-dict was given\n");
    Outcome repl = tool({"repl", "--no-user-dict"}, "zorblat \n");
    EXPECT_EQ(repl.exitCode, 0) << repl.err;
    EXPECT_THAT(repl.out, HasSubstr("not saved: --no-user-dict was given"));
    EXPECT_EQ(readFile(userDictionary()), user);

    Outcome both = tool({"spell", "--no-user-dict", "--user-dict", mine, "x"});
    EXPECT_EQ(both.exitCode, 2);
    EXPECT_EQ(std::count(both.err.begin(), both.err.end(), '\n'), 1) << both.err;
}

TEST_F(ToolTest, AUserDictionaryThatCannotBeCreatedStopsOnlyWhatSaves) {
    writeFile(tmp / "a-file", "");
    const fs::path impossible = tmp / "a-file" / "data" / "user.zyndic";  // below a regular file: never a folder
    // A command that only reads never needs to create it: no word about it.
    Outcome r = tool({"suggest", "--user-dict", impossible.string(), "hel"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.out, StartsWith("hello\t"));
    EXPECT_EQ(r.err, "");

    // train --save says so before training; the repl warns at the start and saves nothing.
    Outcome train = tool({"train", "--user-dict", impossible.string(), "--save", "-"}, "hello.");
    EXPECT_EQ(train.exitCode, 1);
    EXPECT_EQ(train.err, "zynkey: train: cannot --save: " + impossible.string() + ": cannot create the folder " +
                             impossible.parent_path().string() + ": " + (tmp / "a-file").string() + " is not a folder\n");
    Outcome repl = tool({"repl", "--user-dict", impossible.string()}, "hello world.\n");
    EXPECT_EQ(repl.exitCode, 0) << repl.err;
    EXPECT_THAT(repl.err, HasSubstr("running without a user dictionary"));
    EXPECT_THAT(repl.out, HasSubstr("not saved: " + impossible.string() + ": cannot create the folder"));
    EXPECT_TRUE(fs::is_regular_file(tmp / "a-file"));
    EXPECT_EQ(readFile(tmp / "a-file"), "");
}

// One line of the user dictionary that does not read: a command that only reads leaves the file
// as it is (nothing kept aside, nothing written) and goes on without its words, with a warning.
// A command that saves costs that line only: a warning names FILE:LINE, the other words are
// there, the file is kept as it was beside it, and the save writes the words that were read
// while the kept file keeps the line left out.
TEST_F(ToolTest, ABadLineOfTheUserDictionaryCostsThatLineOnly) {
    fs::create_directories(userDictionary().parent_path());
    const std::string original = "[words]\nflorbix\tlots\nquibblez\t5\n";
    writeFile(userDictionary(), original);
    const std::string aside = userDictionary().string() + ".unreadable";
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"spell", "--exact", "hello", "quibblez"}, {"suggest", "hel"}, {"train", "-"}}) {
        Outcome r = tool(command, "hello there.");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_THAT(r.err, StartsWith("zynkey: warning: " + userDictionary().string() + ": cannot read the user dictionary ("))
            << command[0];
        EXPECT_THAT(r.err, HasSubstr("the file is left as it is"));
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(readFile(userDictionary()), original);
        EXPECT_FALSE(fs::exists(aside));
        if (command[0] == "spell") EXPECT_EQ(r.out, "hello\tvalid\t\nquibblez\ttypo\t\n");
    }

    Outcome train = tool({"train", "--save", "-"}, "the zorblat sings.");
    ASSERT_EQ(train.exitCode, 0) << train.err;
    EXPECT_THAT(train.err, StartsWith("zynkey: warning: " + userDictionary().string() +
                                      ":2: a score or word id is not a number (left out)\n"));
    EXPECT_THAT(train.err, HasSubstr("1 line of the user dictionary left out; the file is kept as it was in " + aside));
    EXPECT_EQ(readFile(aside), original);
    EXPECT_THAT(readFile(userDictionary()), HasSubstr("\nzorblat\t"));
    EXPECT_THAT(readFile(userDictionary()), HasSubstr("\nquibblez\t"));
    EXPECT_FALSE(fs::exists(userDictionary().string() + ".unreadable-2"));
    Outcome after = tool({"spell", "--exact", "quibblez"});
    EXPECT_EQ(after.out, "quibblez\tvalid\t\n");
    EXPECT_EQ(after.err, "") << "read in full now";
    EXPECT_EQ(readFile(aside), original);
}

// N-gram lines that name no word of the file (a single id, an id no words line assigned, ids
// that are all negative) load as the format defines them: no warning, nothing set aside, and
// the words of the file are there.
TEST_F(ToolTest, NgramLinesNamingNoWordLoadWithoutAWarning) {
    fs::create_directories(userDictionary().parent_path());
    const std::string original = "[words]\nflorbix\t5\nquibblez\t4\n[ngrams]\n1,2\t3\n1\t7\n1,9\t2\n-2,-3\t1\n";
    writeFile(userDictionary(), original);
    Outcome r = tool({"spell", "--exact", "florbix", "quibblez"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "florbix\tvalid\t\nquibblez\tvalid\t\n");
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(fs::exists(userDictionary().string() + ".unreadable"));
    EXPECT_THAT(tool({"suggest", "--context", "florbix", ""}).out, StartsWith("quibblez\t"));
    ASSERT_EQ(tool({"train", "--save", "-"}, "the zorblat sings.").exitCode, 0);
    // Written back: the bigram; not the lines that no n-gram line of two words can hold.
    EXPECT_THAT(readFile(userDictionary()), HasSubstr("\n[ngrams]\n1,2\t"));
    EXPECT_THAT(readFile(userDictionary()), Not(HasSubstr("-3")));
}

// A read error of the user dictionary is no bad line: it is tried again, and when it lasts the
// file is left as it is (nothing set aside, nothing saved over it) with a warning.
TEST_F(ToolTest, AReadErrorOfTheUserDictionaryLeavesItAsItIs) {
    fs::create_directories(userDictionary().parent_path());
    // Words of letters only: the spell command leaves words with digits unchecked.
    const auto wordy = [](int i) {
        std::string word = "wordy";
        for (int k = 0; k < 3; ++k, i /= 26) word += static_cast<char>('a' + i % 26);
        return word;
    };
    std::string original = "[words]\n";
    for (int i = 0; i < 3000; ++i) original += wordy(i) + "\t3\n";
    writeFile(userDictionary(), original);
    const std::vector<std::pair<std::string, std::string>> persistent = {
        {"LD_PRELOAD", ZYN_FAULT_SHIM}, {"ZYN_FAULT_PATH", "fixture-user.zyndic"}, {"ZYN_FAULT_READ_EIO_AFTER", "100"}};
    const auto withFault = [&](std::vector<std::string> args, const std::string& input,
                               std::vector<std::pair<std::string, std::string>> environment) {
        args.insert(args.begin() + 1, {"--config", config.string()});
        return runTool(args, input, tmp, tmp, tmp / "data", environment);
    };
    Outcome spell = withFault({"spell", "--exact", wordy(0), "hello"}, "", persistent);
    ASSERT_EQ(spell.exitCode, 0) << spell.err;
    EXPECT_THAT(spell.out, StartsWith(wordy(0) + "\ttypo\t"));
    EXPECT_THAT(spell.out, HasSubstr("\nhello\tvalid\t\n"));
    EXPECT_THAT(spell.err, HasSubstr("Cannot read file '" + userDictionary().string() + "': Input/output error"));
    Outcome train = withFault({"train", "--save", "-"}, "the zorblat sings.", persistent);
    EXPECT_EQ(train.exitCode, 1) << train.out;
    EXPECT_THAT(train.err, HasSubstr("cannot save the dictionary"));
    EXPECT_EQ(readFile(userDictionary()), original);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(userDictionary().parent_path())) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"fixture-user.zyndic"});
    // Two failed reads, then the file answers: loaded in full, without a warning.
    std::vector<std::pair<std::string, std::string>> transient = persistent;
    transient.emplace_back("ZYN_FAULT_READ_EIO_TIMES", "2");
    Outcome retried = withFault({"spell", "--exact", wordy(2999)}, "", transient);
    EXPECT_EQ(retried.out, wordy(2999) + "\tvalid\t\n");
    EXPECT_EQ(retried.err, "");
}

// A user dictionary that is the file of a base dictionary (the same path, another spelling, a
// symbolic link) is refused: train --save, forget and unforget would rewrite the base file.
TEST_F(ToolTest, AUserDictionaryThatIsABaseDictionarysFileIsRefused) {
    const fs::path folder = tmp / "lang";
    fs::create_directories(folder);
    fs::copy_file(fixtures / "small.zyndic", folder / "small.zyndic");
    fs::copy_file(fixtures / "config.json", folder / "config.json");
    fs::create_symlink("small.zyndic", folder / "link.zyndic");
    const std::string base = readFile(folder / "small.zyndic");
    for (const std::string& user : std::vector<std::string>{(folder / "small.zyndic").string(), "lang/./small.zyndic", "lang/link.zyndic"}) {
        SCOPED_TRACE(user);
        const std::vector<std::vector<std::string>> commands = {
            {"train", "--save", "-"}, {"forget", "hello"}, {"unforget", "hello"}, {"spell", "hello"}};
        for (std::vector<std::string> args : commands) {
            args.insert(args.begin() + 1, {"--config", (folder / "config.json").string(), "--user-dict", user});
            Outcome r = run(args, "the zorblat sings.");
            EXPECT_EQ(r.exitCode, 1) << args[0] << ": " << r.out;
            EXPECT_THAT(r.err, HasSubstr("is the same file as the base dictionary")) << args[0];
        }
    }
    EXPECT_EQ(readFile(folder / "small.zyndic"), base);
}

// Nothing of a command is written outside the dictionary's own folder: not the resolved
// configuration, not a copy of the user dictionary (private words) during a save. Watched with
// inotify on a TMPDIR of its own, so that even a file removed again is seen.
TEST_F(ToolTest, NothingIsWrittenToTheTemporaryFolder) {
    const fs::path temporary = tmp / "tmpdir";
    fs::create_directories(temporary);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, temporary.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    const std::vector<std::pair<std::string, std::string>> environment = {{"TMPDIR", temporary.string()}};
    const auto command = [&](std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin() + 1, {"--config", config.string()});
        return runTool(args, input, tmp, tmp, tmp / "data", environment);
    };
    EXPECT_EQ(command({"train", "--save", "-"}, "the zorblat sings.").exitCode, 0);
    EXPECT_EQ(command({"train", "--save", "-"}, "the zorblat dances.").exitCode, 0);
    EXPECT_EQ(command({"forget", "zorblat"}).exitCode, 0);
    EXPECT_EQ(command({"repl"}, "quokka meets.\n").exitCode, 0);
    EXPECT_EQ(command({"spell", "--no-user-dict", "hello"}).exitCode, 0);
    char events[4096];
    EXPECT_LT(read(watch, events, sizeof events), 0) << "a file was created in TMPDIR";
    close(watch);
    EXPECT_TRUE(fs::is_empty(temporary));
    // Beside the user dictionary only the dictionary: no lock file, no temporary file.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(userDictionary().parent_path())) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"fixture-user.zyndic"});
}

// A zynkey killed at any moment of a save leaves nothing in TMPDIR, and nothing beside the
// dictionary that the next save does not clean up; the file is the old or the new one, whole.
TEST_F(ToolTest, AKilledSaveLeavesNothingTheNextSaveDoesNotClean) {
    fs::create_directories(userDictionary().parent_path());
    std::string original = "[words]\n";
    for (int i = 0; i < 60000; ++i) original += "wordy" + std::to_string(100000 + i) + "\t3\n";
    writeFile(userDictionary(), original);
    const fs::path temporary = tmp / "tmpdir";
    fs::create_directories(temporary);
    writeFile(tmp / "text", "the zorblat sings.");
    for (const int delay : {5, 20, 40, 80, 120, 160, 240, 320}) {
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("XDG_DATA_HOME", (tmp / "data").c_str(), 1);
            setenv("TMPDIR", temporary.c_str(), 1);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 1);
            dup2(null, 2);
            std::string toolName = toolPath();
            std::string configFile = config.string();
            std::string text = (tmp / "text").string();
            std::vector<char*> argv{toolName.data(), const_cast<char*>("train"), const_cast<char*>("--config"),
                                    configFile.data(), const_cast<char*>("--save"), text.data(), nullptr};
            execv(toolName.c_str(), argv.data());
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(fs::is_empty(temporary)) << "after " << delay << " ms";
        EXPECT_THAT(readFile(userDictionary()), HasSubstr("wordy159999\t")) << "after " << delay << " ms";
    }
    Outcome last = tool({"train", "--save", "-"}, "the quokka sings.");
    ASSERT_EQ(last.exitCode, 0) << last.err;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(userDictionary().parent_path())) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"fixture-user.zyndic"});
    EXPECT_THAT(readFile(userDictionary()), HasSubstr("\nquokka\t"));
    EXPECT_THAT(readFile(userDictionary()), HasSubstr("\nwordy159999\t"));
}

TEST_F(ToolTest, TwoProcessesSavingTheSameUserDictionaryLoseNothing) {
    // A repl is left open while train --save adds words to the same user dictionary; when the
    // repl saves afterwards (forgetting a word, and at the end), the trained words are still
    // there beside the typed ones.
    int toRepl[2];
    int fromRepl[2];
    ASSERT_EQ(pipe(toRepl), 0);
    ASSERT_EQ(pipe(fromRepl), 0);
    pid_t repl = fork();
    if (repl == 0) {
        dup2(toRepl[0], 0);
        dup2(fromRepl[1], 1);
        close(toRepl[1]);
        close(fromRepl[0]);
        setenv("XDG_DATA_HOME", (tmp / "data").c_str(), 1);
        std::string tool = toolPath();
        std::string configFile = config.string();
        std::vector<char*> argv = {tool.data(), const_cast<char*>("repl"), const_cast<char*>("--config"), configFile.data(),
                                   nullptr};
        execv(tool.c_str(), argv.data());
        _exit(127);
    }
    close(toRepl[0]);
    close(fromRepl[1]);
    FILE* replOut = fdopen(fromRepl[0], "r");
    ASSERT_NE(replOut, nullptr);
    // Line mode reads whole lines: the first line is typed and learned in memory, and the repl
    // answers its first keystroke, so it has loaded the user dictionary by then.
    const std::string typed = "florbix sings.\n";
    ASSERT_EQ(write(toRepl[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    char buffer[4096];
    ASSERT_NE(fgets(buffer, sizeof buffer, replOut), nullptr);
    EXPECT_THAT(std::string(buffer), StartsWith("f\t"));

    Outcome train = tool({"train", "--save", "-"}, "the quokka meets the zebra.");
    ASSERT_EQ(train.exitCode, 0) << train.err;
    ASSERT_THAT(readFile(userDictionary()), HasSubstr("\nquokka\t"));

    // Forgetting in the repl saves at once: on top of what train saved meanwhile.
    const std::string forget = "hel\x06\n";
    ASSERT_EQ(write(toRepl[1], forget.data(), forget.size()), static_cast<ssize_t>(forget.size()));
    close(toRepl[1]);  // the end of the input: the repl saves again
    std::string replText;
    while (fgets(buffer, sizeof buffer, replOut) != nullptr) replText += buffer;
    fclose(replOut);
    int status = 0;
    waitpid(repl, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << replText;
    // The forget saved the sentence typed before it as well: nothing was left for the end.
    EXPECT_THAT(replText, HasSubstr("\nnothing new to save: " + userDictionary().string() + "\n"));

    EXPECT_EQ(tool({"spell", "--exact", "quokka", "zebra", "florbix", "sings"}).out,
              "quokka\tvalid\t\nzebra\tvalid\t\nflorbix\tvalid\t\nsings\tvalid\t\n");
    // The n-grams of both are kept as well.
    EXPECT_THAT(tool({"suggest", "--context", "quokka meets", ""}).out, StartsWith("the\t"));
    EXPECT_THAT(tool({"suggest", "--context", "florbix", ""}).out, StartsWith("sings\t"));
    EXPECT_THAT(replText, HasSubstr("\nforgot\thello\tblocked\n"));
    EXPECT_THAT(tool({"suggest", "hel"}).out, Not(HasSubstr("hello")));
    // The saves' lock file goes with the last save.
    EXPECT_FALSE(fs::exists(userDictionary().string() + ".lock"));
}

// --- syllables ----------------------------------------------------------------------------

TEST_F(ToolTest, SyllablesPrintsEachWordDivided) {
    Outcome r = run({"syllables", "--rules", (fixtures / "syllables.json").string(), "motel", "banana", "x"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "mo-tel\nba-na-na\nx\n");
}

TEST_F(ToolTest, SyllablesUseTheBundledRulesAndKeepTheWordsCase) {
    struct Case {
        std::string word;
        std::string divided;
    };
    const Case cases[] = {
        {"baby", "ba-by"},
        {"BABY", "BA-BY"},
        {"Élan", "É-lan"},                 // divided as elan
        {"E\u0301lan", "E\u0301-lan"},    // the accent as a combining mark stays with its letter
        {"İSTANBUL", "İS-TAN-BUL"},        // İ lowers to two characters: boundaries still map
        {"MoTeL", "Mo-TeL"},
        {"x", "x"},
    };
    std::vector<std::string> args = {"syllables"};
    std::string expected;
    for (const auto& c : cases) {
        args.push_back(c.word);
        expected += c.divided + "\n";
    }
    Outcome r = run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, expected);

    Outcome fixtureRules = run({"syllables", "--rules", (fixtures / "syllables.json").string(), "MOTEL", "Banana"});
    EXPECT_EQ(fixtureRules.out, "MO-TEL\nBa-na-na\n") << fixtureRules.err;
}

TEST_F(ToolTest, DictInfoAndCheckSayWhatTheyFound) {
    Outcome info = tool({"dict", "info", (fixtures / "small.zyndic").string()});
    EXPECT_THAT(info.out, HasSubstr("sections\t[words] 33, [ngrams] 12, [shortcuts] 1\n"));
    EXPECT_TRUE(info.err.empty()) << info.err;
    Outcome check = tool({"dict", "check", (fixtures / "small.zyndic").string()});
    EXPECT_THAT(check.out, HasSubstr("in sections: [words] 33, [ngrams] 12, [shortcuts] 1\n"));

    // An empty file has neither a header nor sections: nothing is made up.
    Outcome empty = tool({"dict", "info", "/dev/null"});
    EXPECT_EQ(empty.exitCode, 0) << empty.err;
    EXPECT_THAT(empty.out, Not(HasSubstr("schemas.zynkey.org")));
    EXPECT_THAT(empty.out, HasSubstr("schema\tnone in the file\nencoding\tnone in the file\nsections\tnone\n"));
    EXPECT_EQ(empty.err, "zynkey: warning: /dev/null: no sections ([words], [ngrams], [shortcuts]): the file holds no entries\n");

    // A plain word list holds no section: check fails with one line naming the file.
    writeFile(tmp / "list.txt", "hello 5\nworld 3\n");
    Outcome list = tool({"dict", "check", (tmp / "list.txt").string()});
    EXPECT_EQ(list.exitCode, 1);
    EXPECT_THAT(list.out, Not(HasSubstr("ok")));
    EXPECT_THAT(list.err, StartsWith("zynkey: " + (tmp / "list.txt").string() + ":"));
    EXPECT_EQ(std::count(list.err.begin(), list.err.end(), '\n'), 1) << list.err;

    // Content before the first section is ignored and named, the sections are still read.
    writeFile(tmp / "mixed.zyndic", "#~encoding: utf-8\nstray words\n[words]\nhello\t5\n");
    Outcome mixed = tool({"dict", "check", (tmp / "mixed.zyndic").string()});
    EXPECT_EQ(mixed.exitCode, 1);
    EXPECT_THAT(mixed.out, HasSubstr("(1 words, 0 n-grams, 0 shortcuts) in sections: [words] 1\n"));
    EXPECT_EQ(mixed.err, "zynkey: warning: " + (tmp / "mixed.zyndic").string() +
                             ":2: 1 line outside any section ignored (the reader takes only header lines before the first section)\n");
    Outcome mixedInfo = tool({"dict", "info", (tmp / "mixed.zyndic").string()});
    EXPECT_THAT(mixedInfo.out, HasSubstr("schema\tnone in the file\nencoding\tutf-8\n"));
}

// --- repl ---------------------------------------------------------------------------------

TEST_F(ToolTest, ReplLearnsATypedWordAndFindsItAfterRestarting) {
    // Type "hel", take the first suggestion with Tab, type a new word and commit it with space.
    Outcome r = tool({"repl"}, "hel\tflorbix \n:quit\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto out = lines(r.out);
    ASSERT_GE(out.size(), 12u) << r.out;
    const std::regex keystroke(R"(([^\t]*)\t([^\t]*)\t[0-9]+\.[0-9]{3} ms)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(out[0], m, keystroke)) << out[0];
    EXPECT_EQ(m[1], "h");
    ASSERT_TRUE(std::regex_match(out[2], m, keystroke));
    EXPECT_EQ(m[1], "hel");
    EXPECT_THAT(std::string(m[2]), StartsWith("hello"));
    ASSERT_TRUE(std::regex_match(out[3], m, keystroke));  // after Tab: committed, next-word predictions
    EXPECT_EQ(m[1], "hello ");
    EXPECT_THAT(std::string(m[2]), StartsWith("world"));
    EXPECT_THAT(r.out, HasSubstr("hello florbix \t"));
    EXPECT_THAT(r.out, HasSubstr("saved " + userDictionary().string()));

    Outcome again = tool({"spell", "--exact", "florbix"});
    EXPECT_EQ(again.out, "florbix\tvalid\t\n");
    Outcome suggest = tool({"suggest", "florb"});
    EXPECT_THAT(suggest.out, StartsWith("florbix\t"));
}

TEST_F(ToolTest, ReplNeverLearnsAHalfTypedWord) {
    // At the end of a line (Enter), at the end of the input and at :quit the word being typed is
    // dropped; nothing else was typed, so nothing is saved.
    for (const std::string input : {"hel\n", "florbi", "florbi\n:quit\n", "zor\x7f\x7f\x7f\n"}) {
        Outcome r = tool({"repl"}, input);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_THAT(r.out, HasSubstr("nothing learned: " + userDictionary().string() + "\n")) << input;
        EXPECT_THAT(readFile(userDictionary()), Not(HasSubstr("\n[words]\nh"))) << input;
        EXPECT_THAT(readFile(userDictionary()), Not(HasSubstr("florbi"))) << input;
    }
    // Finished words are learned, the unfinished last one is not.
    Outcome r = tool({"repl"}, "hello wor");
    EXPECT_THAT(r.out, HasSubstr("saved " + userDictionary().string()));
    EXPECT_THAT(readFile(userDictionary()), HasSubstr("\nhello\t"));
    EXPECT_THAT(readFile(userDictionary()), Not(HasSubstr("\nwor\t")));
}

TEST_F(ToolTest, ReplLearnsAPhraseTypedTwice) {
    auto predictionsAfter = [](const std::string& output, const std::string& text) {
        for (const auto& l : lines(output)) {
            if (l.rfind(text + "\t", 0) == 0) return l.substr(text.size() + 1, l.rfind('\t') - text.size() - 1);
        }
        return std::string("(no line for '" + text + "')");
    };
    Outcome first = tool({"repl"}, "good zorblat.\ngood \n");
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_THAT(predictionsAfter(first.out, "good "), StartsWith("morning,night"));
    // Punctuation finishes the word and the sentence; a second time, the phrase is predicted
    // (within the same session, and after a restart).
    Outcome second = tool({"repl"}, "good zorblat, and more.\ngood \n");
    EXPECT_THAT(predictionsAfter(second.out, "good zorblat, "), Not(HasSubstr("zorblat")));
    EXPECT_THAT(predictionsAfter(second.out, "good "), StartsWith("zorblat,"));
    EXPECT_THAT(tool({"suggest", "--context", "good", ""}).out, StartsWith("zorblat\t"));
    // The words joined by punctuation were learned as a sentence: "zorblat and" is an n-gram.
    EXPECT_THAT(tool({"suggest", "--context", "good zorblat", ""}).out, StartsWith("and\t"));
}

// --- eval ---------------------------------------------------------------------------------

TEST_F(ToolTest, EvalPrintsAccuracyAndFlaggedShares) {
    Outcome m = tool({"eval", "misspellings", (fixtures / "misspellings.tsv").string()});
    ASSERT_EQ(m.exitCode, 0) << m.err;
    EXPECT_THAT(m.out, HasSubstr("misspellings\t5\n"));
    EXPECT_THAT(m.out, HasSubstr("top-1\t"));
    EXPECT_THAT(m.out, HasSubstr("top-5\t"));
    EXPECT_THAT(m.out, HasSubstr("flagged\t100.00%\n"));

    writeFile(tmp / "valid.txt", "hello\nworld\nHello\nzqxjv\n");
    Outcome v = tool({"eval", "valid", (tmp / "valid.txt").string()});
    ASSERT_EQ(v.exitCode, 0) << v.err;
    EXPECT_THAT(v.out, HasSubstr("words\t4\nflagged\t25.00%\t1\n"));

    Outcome n = tool({"eval", "nextword", (fixtures / "sentences.txt").string()});
    ASSERT_EQ(n.exitCode, 0) << n.err;
    EXPECT_THAT(n.out, HasSubstr("sentences\t3\nwords\t9\n"));
    EXPECT_THAT(n.out, HasSubstr("next-word top-3\t"));
    EXPECT_THAT(n.out, HasSubstr("keystroke savings\t"));
}

// --- help, bad input, places --------------------------------------------------------------

TEST_F(ToolTest, EveryCommandHasHelp) {
    const std::vector<std::vector<std::string>> commands = {
        {"suggest"}, {"spell"}, {"train"}, {"syllables"}, {"dict", "info"}, {"dict", "check"}, {"dict", "build"},
        {"repl"}, {"eval", "misspellings"}, {"eval", "valid"}, {"eval", "nextword"}, {"forget"}, {"unforget"}};
    for (auto command : commands) {
        command.push_back("--help");
        Outcome r = run(command);
        EXPECT_EQ(r.exitCode, 0) << command[0];
        EXPECT_THAT(r.out, StartsWith("usage: zynkey " + command[0]));
        EXPECT_THAT(r.out, HasSubstr("--config FILE"));
        EXPECT_THAT(r.out, HasSubstr("--icu-data FILE"));
        EXPECT_THAT(r.out, HasSubstr("--user-dict FILE"));
        EXPECT_THAT(r.out, HasSubstr("--no-user-dict"));
        EXPECT_TRUE(r.err.empty()) << r.err;
    }
}

TEST_F(ToolTest, BadInputGivesOneLineMessagesAndExitCodes) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    const std::string missing = (tmp / "missing.json").string();
    const std::string malformedConfig = (fixtures / "config-malformed.json").string();
    const Case cases[] = {
        {{"suggest", "--bogus", "x"}, 2, "zynkey: suggest: unknown option '--bogus' (see zynkey suggest --help)"},
        {{"frobnicate"}, 2, "zynkey: unknown command 'frobnicate' (see zynkey --help)"},
        {{"suggest", "--limit", "999", "x"}, 2, "zynkey: suggest: option '--limit' needs a whole number from 0 to 255, not '999'"},
        {{"suggest", "--config", missing, "x"}, 1, "zynkey: " + missing + ": no such configuration file"},
        {{"spell", "--config", malformedConfig, "x"}, 1,
         "zynkey: " + (fixtures / "malformed.zyndic").string() + ":7: Invalid line!"},
        {{"dict", "check", (tmp / "nothing.zyndic").string()}, 1, "zynkey: " + (tmp / "nothing.zyndic").string() + ": no such file"},
        {{"train", "--config", config.string(), (tmp / "none.txt").string()}, 1,
         "zynkey: " + (tmp / "none.txt").string() + ": no such file"},
        {{"suggest", "--icu-data", (tmp / "none.dat").string(), "x"}, 1,
         "zynkey: " + (tmp / "none.dat").string() + ": cannot load ICU data (missing, unreadable or empty file)"},
        {{"syllables", "--rules", (fixtures / "small.zyndic").string(), "x"}, 1, ""},
        {{"suggest", "--limit"}, 2, "zynkey: suggest: option '--limit' needs a value (see zynkey suggest --help)"},
        {{"suggest", "--casing", "loud", "x"}, 2, "zynkey: suggest: option '--casing' must be as-is, title or upper, not 'loud'"},
        {{"dict"}, 2, "zynkey: dict: needs a command: info, check, build, compile, decompile (see zynkey dict --help)"},
        {{"dict", "frob", "x"}, 2, "zynkey: dict: unknown command 'frob' (see zynkey dict --help)"},
        {{"repl", "stray"}, 2, "zynkey: repl: unexpected argument 'stray' (see zynkey repl --help)"},
        {{"syllables"}, 2, "zynkey: syllables: WORD is required"},
        {{"spell", "--no-user-dict", "--user-dict", "u.zyndic", "x"}, 2, "zynkey: spell: options --user-dict and --no-user-dict cannot be given together"},
        {{"eval", "valid", "--misses"}, 2, "zynkey: eval valid: FILE is required"},
    };
    for (const auto& c : cases) {
        Outcome r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0] << " " << r.err;
        ASSERT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        if (!c.message.empty()) EXPECT_EQ(r.err, c.message + "\n");
        else EXPECT_THAT(r.err, StartsWith("zynkey: " + (fixtures / "small.zyndic").string() + ": invalid syllable rules: "));
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

TEST_F(ToolTest, ConfigurationPathsResolveAgainstTheConfigurationsFolder) {
    // A copy of the fixture configuration with its dictionary beside it, run from other folders:
    // the base and the user dictionary are read against the configuration's folder, as the
    // library reads them, wherever the tool runs.
    fs::create_directories(tmp / "conf" / "nested");
    fs::copy_file(fixtures / "config.json", tmp / "conf" / "config.json");
    fs::copy_file(fixtures / "small.zyndic", tmp / "conf" / "small.zyndic");
    const fs::path user = tmp / "conf" / "fixture-user.zyndic";
    Outcome r = run({"spell", "--config", "conf/config.json", "hello"}, "", tmp);
    EXPECT_EQ(r.out, "hello\tvalid\t\n") << r.err;
    EXPECT_FALSE(fs::exists(user));  // spell only reads: nothing is created
    Outcome trained = run({"train", "--config", "../config.json", "--save", "-"}, "the florbix sings.", tmp / "conf" / "nested");
    ASSERT_EQ(trained.exitCode, 0) << trained.err;
    EXPECT_THAT(trained.out, HasSubstr("saved " + user.string()));
    EXPECT_THAT(readFile(user), HasSubstr("\nflorbix\t"));
    EXPECT_EQ(run({"spell", "--config", "config.json", "florbix"}, "", tmp / "conf").out, "florbix\tvalid\t\n");
    // The library reads the same configuration the same way.
    zyn::nlp::LatinNlpSession session;
    session.loadConfigFromFile(tmp / "conf" / "config.json");
    EXPECT_EQ(session.state.dictionaries[0]->filePath, user);
    EXPECT_EQ(session.spell("florbix", {}, zyn::nlp::SuggestionRequestFlags(0)).suggestionAttributes,
              zyn::nlp::SpellingResult::inTheDictionary);
    // Nothing was put into the user's data folder.
    EXPECT_TRUE(fs::is_empty(tmp / "data"));
}

TEST_F(ToolTest, CommonOptionsWorkBeforeTheCommandToo) {
    Outcome suggest = run({"--config", config.string(), "suggest", "--limit", "1", "hel"});
    ASSERT_EQ(suggest.exitCode, 0) << suggest.err;
    EXPECT_THAT(suggest.out, StartsWith("hello\t"));
    EXPECT_EQ(suggest.err, "");

    const std::string mine = (tmp / "mine.zyndic").string();
    Outcome trained = run({"--config", config.string(), "--user-dict", mine, "train", "--save", "-"}, "the florbix sings.");
    ASSERT_EQ(trained.exitCode, 0) << trained.err;
    EXPECT_THAT(trained.out, HasSubstr("saved " + mine));
    EXPECT_EQ(run({"--config", config.string(), "--user-dict", mine, "spell", "florbix"}).out, "florbix\tvalid\t\n");
    EXPECT_THAT(run({"--config", config.string(), "--user-dict", mine, "--no-user-dict", "spell", "florbix"}).err,
                HasSubstr("cannot be given together"));
    EXPECT_THAT(run({"--config", config.string(), "--no-user-dict", "spell", "florbix"}).out, StartsWith("florbix\ttypo"));
    EXPECT_FALSE(fs::exists(userDictionary()));
    // Given on both sides, the one after the command counts.
    Outcome both = run({"--config", (tmp / "missing.json").string(), "spell", "--config", config.string(), "hello"});
    EXPECT_EQ(both.out, "hello\tvalid\t\n") << both.err;
    // Commands of a group take them as well.
    Outcome check = run({"--config", config.string(), "dict", "check", (fixtures / "small.zyndic").string()});
    EXPECT_EQ(check.exitCode, 0) << check.err;
    // The same errors as after the command.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--icu-data", (tmp / "none.dat").string(), "suggest", "x"},
         "zynkey: " + (tmp / "none.dat").string() + ": cannot load ICU data (missing, unreadable or empty file)\n"},
        {{"--no-user-dict", "spell", "--user-dict", "u.zyndic", "x"},
         "zynkey: spell: options --user-dict and --no-user-dict cannot be given together\n"},
        {{"--user-dict", "u.zyndic", "--no-user-dict", "spell", "x"},
         "zynkey: spell: options --user-dict and --no-user-dict cannot be given together\n"},
        {{"--config"}, "zynkey: option '--config' needs a value (see zynkey --help)\n"},
        {{"--bogus", "suggest", "x"}, "zynkey: unknown option '--bogus' (see zynkey --help)\n"},
    };
    for (const Case& c : cases) {
        Outcome r = run(c.args);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_EQ(r.err, c.message) << c.args[0];
    }
    Outcome help = run({"--help"});
    EXPECT_THAT(help.out, HasSubstr("--config FILE"));
    EXPECT_THAT(help.out, HasSubstr("before or after the command"));
}

TEST_F(ToolTest, UnknownConfigurationKeysAreWarnedAboutOneLineEach) {
    nlohmann::json json = nlohmann::json::parse(readFile(config));
    json["predictionWeights"]["lookup"]["maxCostSun"] = 9;
    json["comment"] = "mine";
    json["keyProximityChecker"]["mapping"]["\u00e9"] = {"e"};  // a key of the keyboard: known
    const fs::path typo = tmp / "typo.json";
    writeFile(typo, json.dump(2));
    Outcome plain = run({"suggest", "--config", config.string(), "wrold"});
    Outcome withTypo = run({"suggest", "--config", typo.string(), "wrold"});
    ASSERT_EQ(withTypo.exitCode, 0) << withTypo.err;
    EXPECT_EQ(withTypo.out, plain.out);  // ignored: nothing else changes
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(withTypo.err, "zynkey: warning: " + typo.string() + ": unknown key 'comment' (ignored)\n" +
                                "zynkey: warning: " + typo.string() +
                                ": unknown key 'predictionWeights.lookup.maxCostSun' (ignored)\n");
    // Every command that loads a configuration says so, spell -a before its version line.
    Outcome pipe = run({"spell", "-a", "--config", typo.string()}, "hello\n");
    EXPECT_EQ(std::count(pipe.err.begin(), pipe.err.end(), '\n'), 2) << pipe.err;
    EXPECT_THAT(pipe.out, StartsWith("@(#) "));
}

// The files of a folder and below, with their sizes, times and contents.
std::string snapshot(const fs::path& folder) {
    if (!fs::exists(folder)) return "(no folder)";
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const auto time = entry.last_write_time().time_since_epoch().count();
        std::string line = fs::relative(entry.path(), folder).string() + " " + std::to_string(time);
        if (entry.is_regular_file()) line += " " + std::to_string(entry.file_size()) + " " + readFile(entry.path());
        entries.push_back(line);
    }
    std::sort(entries.begin(), entries.end());
    std::string out;
    for (const auto& e : entries) out += e + "\n";
    return out;
}

TEST_F(ToolTest, CommandsThatOnlyReadCreateAndChangeNoFile) {
    writeFile(tmp / "valid.txt", "hello\nworld\n");
    writeFile(tmp / "typos.tsv", "helo\thello\t\t\n");
    const std::vector<std::pair<std::vector<std::string>, std::string>> readers = {
        {{"spell", "hello", "helo"}, ""},
        {{"spell"}, "The helo cat, and zorblat.\n"},
        {{"spell", "--words"}, "helo\n"},
        {{"spell", "-l"}, "helo wrold\n"},
        {{"spell", "-a"}, "helo\n*zorblat\n&Florbix\n@wrold\nzorblat wrold\n#\n"},
        {{"suggest", "hel"}, ""},
        {{"suggest", "--context", "good", ""}, ""},
        {{"train", "-"}, "a sentence to learn in memory only."},
        {{"repl"}, ":quit\n"},
        {{"repl"}, "hel\n"},  // a word not finished is not learnt: nothing to save
        {{"dict", "info", userDictionary().string()}, ""},
        {{"dict", "check", userDictionary().string()}, ""},
        {{"eval", "misspellings", (fixtures / "misspellings.tsv").string()}, ""},
        {{"eval", "valid", (tmp / "valid.txt").string()}, ""},
        {{"eval", "nextword", (fixtures / "sentences.txt").string()}, ""},
        {{"eval", "typos", (tmp / "typos.tsv").string()}, ""},
        {{"forget", "--help"}, ""},
    };
    const auto runAll = [&](const std::string& state) {
        const std::string before = snapshot(tmp / "data");
        for (const auto& [args, input] : readers) {
            Outcome r = tool(args, input);
            const bool dictOnMissingFile = args[0] == "dict" && !fs::exists(userDictionary());
            EXPECT_EQ(r.exitCode, dictOnMissingFile ? 1 : 0) << state << ": " << args[0] << " " << r.err;
            EXPECT_EQ(snapshot(tmp / "data"), before) << state << ": " << args[0] << " " << args.size();
            EXPECT_FALSE(fs::exists(userDictionary().string() + ".lock")) << state << ": " << args[0];
        }
        Outcome syllables = run({"syllables", "banana"});
        EXPECT_EQ(syllables.exitCode, 0) << syllables.err;
        EXPECT_EQ(snapshot(tmp / "data"), before) << state;
    };
    runAll("no user dictionary and no folder");
    EXPECT_FALSE(fs::exists(tmp / "data" / "zynkey"));
    fs::create_directories(userDictionary().parent_path());
    writeFile(userDictionary(), "[words]\nflorbix\t5\n\n[ngrams]\n\n[shortcuts]\n");
    fs::last_write_time(userDictionary(), fs::last_write_time(userDictionary()) - std::chrono::hours(1));
    runAll("a user dictionary");
    EXPECT_EQ(readFile(userDictionary()), "[words]\nflorbix\t5\n\n[ngrams]\n\n[shortcuts]\n");

    // The bundled configuration, whose user dictionary is in the user's data folder.
    const fs::path data = tmp / "bundled-data";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"spell", "teh"}, {"suggest", "hel"}, {"spell", "--user-dict", "x.zyndic", "teh"}}) {
        Outcome r = run(args, "", {}, data.string());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_FALSE(fs::exists(data)) << args[0];
        EXPECT_FALSE(fs::exists(tmp / "x.zyndic"));
    }
}

TEST_F(ToolTest, VersionNamesTheVersionAndTheDataItReads) {
    Outcome r = run({"--version"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto out = lines(r.out);
    ASSERT_EQ(out.size(), 5u) << r.out;
    EXPECT_TRUE(std::regex_match(out[0], std::regex(R"(zynkey [0-9]+\.[0-9]+\.[0-9]+)"))) << out[0];
    // From the build folder the build folder's data is read (links to the source tree's files,
    // so an edit of data/en/config.json counts without a rebuild, and the image the build
    // makes); installed, the data installed beside the tool.
    const fs::path data = testingInstalledTool() ? (fs::path(toolPath()).parent_path().parent_path() / "share" / "zynkey")
                                                 : fs::path(ZYN_TEST_BINARY_DIR) / "data";
    EXPECT_EQ(out[1], "data\t" + data.lexically_normal().string());
    EXPECT_EQ(out[2], "configuration\t" + (data / "en" / "config.json").lexically_normal().string());
    EXPECT_EQ(out[3], "syllable rules\t" + (data / "syllables" / "en.json").lexically_normal().string());
    EXPECT_EQ(out[4], "user data\t" + (tmp / "data" / "zynkey").string());
}

TEST_F(ToolTest, BundledConfigurationIsFoundNextToTheTool) {
    Outcome r = run({"spell", "--icu-data", ZYN_ICU_DATA_FILE_FOR_TESTS, "the", "teh", "don't", "I"});
    if (std::string(ZYN_ICU_DATA_FILE_FOR_TESTS).empty()) r = run({"spell", "the", "teh", "don't", "I"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto out = lines(r.out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], "the\tvalid\t");
    EXPECT_THAT(out[1], StartsWith("teh\ttypo\t"));
    EXPECT_THAT(out[1], StartsWith("teh\ttypo\tthe,"));  // first: the bundled configuration ranks
    EXPECT_EQ(out[2], "don't\tvalid\t");
    EXPECT_EQ(out[3], "I\tvalid\t");
    EXPECT_EQ(r.err, "");  // the bundled configuration has no key the session does not read
    // The bundled configuration's user dictionary is in the user's data folder; reading
    // creates nothing there.
    EXPECT_FALSE(fs::exists(tmp / "data" / "zynkey"));
}

}  // namespace
