// zynkey forget, unforget and the repl's forget key, run as processes on the fixtures with the
// user dictionary in a temporary XDG_DATA_HOME: what they print, what they save, and what the
// next run suggests.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tool_process.hpp"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

using namespace tool_test;

class ForgetTool : public ::testing::Test {
  protected:
    fs::path tmp;
    fs::path config;

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zynkey-forget-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        tmp = pattern;
        fs::create_directories(tmp / "data");
        // The fixture configuration with the bundled configuration's keys for forgetting.
        nlohmann::json json = nlohmann::json::parse(readFile(fixtures / "config.json"));
        json["baseDictionaries"] = {(fixtures / "small.zyndic").string()};
        json["hideHiddenNextWords"] = true;
        json["userDictionary"] = "data/zynkey/fixture-user.zyndic";  // against the configuration's folder
        config = tmp / "config.json";
        writeFile(config, json.dump(2));
    }
    void TearDown() override { fs::remove_all(tmp); }

    fs::path userDictionary() const { return tmp / "data" / "zynkey" / "fixture-user.zyndic"; }

    // Runs the tool with the test configuration after the command name.
    Outcome tool(std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin() + 1, {"--config", config.string()});
        return runTool(args, input, tmp, tmp, tmp / "data");
    }
};

TEST_F(ForgetTool, ForgetRemovesUserWordsBlocksBaseWordsAndSaves) {
    const std::string base = readFile(fixtures / "small.zyndic");
    ASSERT_EQ(tool({"train", "--save", "-"}, "florbix is here. florbix again.").exitCode, 0);
    ASSERT_THAT(tool({"suggest", "--context", "good", ""}).out, StartsWith("morning\t"));

    Outcome r = tool({"forget", "florbix", "morning", "zzzz"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "florbix\tremoved\nmorning\tblocked\nzzzz\tnot found\n");
    EXPECT_THAT(readFile(userDictionary()), HasSubstr("\nmorning\t0\th\n"));
    EXPECT_THAT(readFile(userDictionary()), Not(HasSubstr("florbix")));
    EXPECT_EQ(readFile(fixtures / "small.zyndic"), base);

    EXPECT_EQ(tool({"spell", "--exact", "florbix", "morning"}).out, "florbix\ttypo\t\nmorning\tvalid\t\n");
    EXPECT_THAT(tool({"suggest", "morn"}).out, Not(HasSubstr("morning")));
    EXPECT_THAT(tool({"suggest", "--context", "good", ""}).out, StartsWith("night\t"));
    EXPECT_THAT(tool({"suggest", "--allow-hidden", "morn"}).out, StartsWith("morning\t"));

    r = tool({"unforget", "morning", "florbix"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "morning\tunblocked\nflorbix\tnot blocked\n");
    EXPECT_THAT(tool({"suggest", "morn"}).out, StartsWith("morning\t"));
    EXPECT_THAT(readFile(userDictionary()), Not(HasSubstr("morning")));

    EXPECT_EQ(tool({"forget"}).exitCode, 2);
    EXPECT_EQ(tool({"unforget"}).exitCode, 2);
}

TEST_F(ForgetTool, ReplForgetsTheFirstSuggestionAndSavesAtOnce) {
    // Type "hel", forget the first suggestion (hello) with Ctrl-F, then quit.
    Outcome r = tool({"repl"}, "hel\x06\n:quit\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("\nforgot\thello\tblocked\nhel\t"));
    // Blocked: hidden, and its score 0 less what committing "hel" at the end of the line owes.
    EXPECT_THAT(readFile(userDictionary()), ::testing::ContainsRegex("\nhello\t-?[0-9]+\th\n"));
    Outcome after = tool({"suggest", "hel"});
    EXPECT_THAT(after.out, Not(HasSubstr("hello")));
    EXPECT_THAT(after.out, HasSubstr("help"));
}

}  // namespace
