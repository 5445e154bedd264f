// End-to-end tests of the zynkey tool: every command run as a process on small fixtures, with its
// exact output format, its errors and exit codes. Each test gets its own XDG_DATA_HOME, so the
// user dictionary starts empty and nothing outside a temporary folder is touched.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

const fs::path fixtures = fs::path(ZYN_TEST_SOURCE_DIR) / "tests" / "tool" / "fixtures";

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class ToolTest : public ::testing::Test {
  protected:
    fs::path tmp;

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zynkey-tool-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        tmp = pattern;
        fs::create_directories(tmp / "data");
    }
    void TearDown() override { fs::remove_all(tmp); }

    fs::path userDictionary() const { return tmp / "data" / "zynkey" / "fixture-user.zyndic"; }

    // Runs the tool with the arguments and the given standard input, in the folder cwd
    // (default: the temporary folder), with XDG_DATA_HOME in the temporary folder.
    Outcome run(const std::vector<std::string>& args, const std::string& input = "", const fs::path& cwd = {}) {
        writeFile(tmp / "stdin", input);
        Outcome result;
        pid_t pid = fork();
        if (pid == 0) {
            int in = open((tmp / "stdin").c_str(), O_RDONLY);
            int out = open((tmp / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open((tmp / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            if (chdir((cwd.empty() ? tmp : cwd).c_str()) != 0) _exit(126);
            setenv("XDG_DATA_HOME", (tmp / "data").c_str(), 1);
            std::vector<char*> argv;
            std::string tool = ZYNKEY_TOOL;
            argv.push_back(tool.data());
            std::vector<std::string> copy = args;
            for (auto& a : copy) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(tool.c_str(), argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = readFile(tmp / "stdout");
        result.err = readFile(tmp / "stderr");
        return result;
    }

    // The same with the fixture configuration.
    Outcome tool(std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin() + (args.size() > 1 && (args[0] == "dict" || args[0] == "eval") ? 2 : 1),
                    {"--config", (fixtures / "config.json").string()});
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

TEST_F(ToolTest, SpellPrintsExactlyThreeTabSeparatedFields) {
    Outcome r = tool({"spell"}, "hello\nhelo\n\nHello\nHELLO\nzqxjv\nJohn\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto out = lines(r.out);
    ASSERT_EQ(out.size(), 7u) << r.out;
    for (const auto& l : out) EXPECT_EQ(std::count(l.begin(), l.end(), '\t'), 2) << l;
    EXPECT_EQ(out[0], "hello\tvalid\t");
    EXPECT_THAT(out[1], StartsWith("helo\ttypo\thello"));
    EXPECT_EQ(out[2], "\tunspecified\t");
    EXPECT_EQ(out[3], "Hello\tvalid\t");  // checked again in lower case
    EXPECT_EQ(out[4], "HELLO\tvalid\t");
    EXPECT_EQ(out[5], "zqxjv\ttypo\t");  // no near word: empty third field
    EXPECT_EQ(out[6], "John\tvalid\t");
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
    EXPECT_EQ(out[9998], "world\tvalid\t");
    EXPECT_THAT(out[9999], StartsWith("wrold\ttypo\tworld"));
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
    Outcome r = run({"train", "--config", (fixtures / "config.json").string(), "-"}, "one new sentence here.");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.out, Not(HasSubstr("saved")));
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

// --- syllables ----------------------------------------------------------------------------

TEST_F(ToolTest, SyllablesPrintsEachWordDivided) {
    Outcome r = run({"syllables", "--rules", (fixtures / "syllables.json").string(), "motel", "banana", "x"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "mo-tel\nba-na-na\nx\n");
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
        {"repl"}, {"eval", "misspellings"}, {"eval", "valid"}, {"eval", "nextword"}};
    for (auto command : commands) {
        command.push_back("--help");
        Outcome r = run(command);
        EXPECT_EQ(r.exitCode, 0) << command[0];
        EXPECT_THAT(r.out, StartsWith("usage: zynkey " + command[0]));
        EXPECT_THAT(r.out, HasSubstr("--config FILE"));
        EXPECT_THAT(r.out, HasSubstr("--icu-data FILE"));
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
        {{"train", "--config", (fixtures / "config.json").string(), (tmp / "none.txt").string()}, 1,
         "zynkey: " + (tmp / "none.txt").string() + ": no such file"},
        {{"suggest", "--icu-data", (tmp / "none.dat").string(), "x"}, 1,
         "zynkey: " + (tmp / "none.dat").string() + ": cannot load ICU data (missing, unreadable or empty file)"},
        {{"syllables", "--rules", (fixtures / "small.zyndic").string(), "x"}, 1, ""},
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

TEST_F(ToolTest, ConfigurationPathsResolveTheSameFromAnyFolder) {
    // A copy of the fixture configuration with its dictionary beside it, run from another folder.
    fs::create_directories(tmp / "conf" / "nested");
    fs::copy_file(fixtures / "config.json", tmp / "conf" / "config.json");
    fs::copy_file(fixtures / "small.zyndic", tmp / "conf" / "small.zyndic");
    Outcome r = run({"spell", "--config", "conf/config.json", "hello"}, "", tmp);
    EXPECT_EQ(r.out, "hello\tvalid\t\n") << r.err;
    Outcome nested = run({"spell", "--config", "../config.json", "hello"}, "", tmp / "conf" / "nested");
    EXPECT_EQ(nested.out, "hello\tvalid\t\n") << nested.err;
    EXPECT_TRUE(fs::exists(userDictionary()));  // created empty on first use
    EXPECT_EQ(readFile(userDictionary()),
              "#~schema: https://schemas.zynkey.org/nlp/v0~draft1/zyndic.txt\n#~encoding: utf-8\n\n[words]\n\n[ngrams]\n\n[shortcuts]\n");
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
    EXPECT_TRUE(fs::exists(tmp / "data" / "zynkey" / "en-user.zyndic"));
}

}  // namespace
