// zynkey spell -a driven as an editor drives an ispell-compatible checker (Emacs' ispell and
// flyspell): a child process on pipes, one line sent at a time, the answer read up to its empty
// line before the next line goes out. The answers are checked against recorded expectations on
// the fixture dictionary, and their structure against aspell -a itself on the bundled data when
// aspell is installed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tool_process.hpp"

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

using namespace tool_test;

// A checker running as a child process with its standard input and output on pipes.
class PipeProcess {
  public:
    PipeProcess(const std::vector<std::string>& argv, const fs::path& scratch, const fs::path& dataHome) {
        int toChild[2];
        int fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
        errPath_ = scratch / "pipe-stderr";
        pid_ = fork();
        if (pid_ == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            dup2(open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
            close(toChild[1]);
            close(fromChild[0]);
            setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
            setenv("HOME", dataHome.c_str(), 1);  // aspell's personal files, if it writes any
            if (chdir(scratch.c_str()) != 0) _exit(126);
            std::vector<std::string> copy = argv;
            std::vector<char*> args;
            for (auto& a : copy) args.push_back(a.data());
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        in_ = toChild[1];
        out_ = fromChild[0];
    }
    PipeProcess(const PipeProcess&) = delete;
    PipeProcess& operator=(const PipeProcess&) = delete;
    ~PipeProcess() {
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (in_ >= 0) close(in_);
        if (out_ >= 0) close(out_);
    }

    // One line of output without its line end; nothing at the end of the output or when no
    // line comes within 60 seconds (a checker that does not answer).
    std::optional<std::string> readLine() {
        for (;;) {
            const auto end = buffer_.find('\n');
            if (end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            pollfd ready{out_, POLLIN, 0};
            if (poll(&ready, 1, 60000) <= 0) return std::nullopt;
            char chunk[4096];
            const ssize_t n = read(out_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    void send(const std::string& line) {
        const std::string data = line + "\n";
        ASSERT_EQ(write(in_, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    }

    // Sends a line and reads its answer as an editor does: every line up to the empty one.
    std::vector<std::string> ask(const std::string& line) {
        send(line);
        std::vector<std::string> answer;
        while (auto next = readLine()) {
            if (next->empty()) return answer;
            answer.push_back(*next);
        }
        answer.push_back("(no empty line: the output ended)");
        return answer;
    }

    // Closes the checker's input and waits for it: its exit code, and what it left on stderr.
    int finish() {
        close(in_);
        in_ = -1;
        while (readLine()) {
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string errors() const { return readFile(errPath_); }

  private:
    pid_t pid_ = -1;
    bool waited_ = false;
    int in_ = -1;
    int out_ = -1;
    std::string buffer_;
    fs::path errPath_;
};

class IspellPipe : public ::testing::Test {
  protected:
    fs::path tmp;
    fs::path config;

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zynkey-ispell-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        tmp = pattern;
        fs::create_directories(tmp / "data");
        nlohmann::json json = nlohmann::json::parse(readFile(fixtures / "config.json"));
        json["baseDictionaries"] = {(fixtures / "small.zyndic").string()};
        json["userDictionary"] = "user/fixture-user.zyndic";
        config = tmp / "config.json";
        writeFile(config, json.dump(2));
    }
    void TearDown() override { fs::remove_all(tmp); }

    fs::path userDictionary() const { return tmp / "user" / "fixture-user.zyndic"; }

    std::vector<std::string> zynkey(std::vector<std::string> options = {}) {
        std::vector<std::string> argv = {toolPath(), "--config", config.string(), "spell", "-a"};
        argv.insert(argv.end(), options.begin(), options.end());
        return argv;
    }
};

const std::string bannerStart = "@(#) International Ispell Version 3.1.20 (but really zynkey ";

// A line sent and the answer expected; a command that answers nothing has no answer to wait
// for (null), and the next line's answer shows that it printed nothing.
struct Step {
    std::string send;
    std::optional<std::vector<std::string>> answer;
};

TEST_F(IspellPipe, AnswersEachLineAsAspellDoes) {
    using Lines = std::vector<std::string>;
    const Step steps[] = {
        {"hello wrold", Lines{"*", "& wrold 2 6: world, word"}},
        // An empty line gets no answer (as from aspell); spaces, or ^ alone, the empty line.
        {"", std::nullopt},
        {"^", Lines{}},
        {"   ", Lines{}},
        // Offsets count from the start of the line as sent, the ^ included.
        {"^teh wrold", Lines{"& teh 1 1: the", "& wrold 2 5: world, word"}},
        {"^^hello", Lines{"*"}},
        {"^*hello", Lines{"*"}},
        // ... in characters, not bytes: ï is two bytes, the emoji four.
        {"naïve 😀 zqxjv", Lines{"# naïve 0", "# zqxjv 8"}},
        {"\t  helo", Lines{"& helo 2 3: hello, help"}},
        {"helo\r", Lines{"& helo 2 0: hello, help"}},
        // Terse mode: no lines for correct words, compounds included.
        {"!", std::nullopt},
        {"hello helo good-morning", Lines{"& helo 2 6: hello, help"}},
        {"%", std::nullopt},
        // Words of the text that are not checked: numbers, URLs, e-mail addresses; a compound
        // of known words is '-'.
        {"good-morning cat-house John's 3 https://example.com/helo john@example.com", Lines{"-", "-", "*"}},
        // Accepted for the session, with its capitalised form.
        {"@zqxjv", std::nullopt},
        {"zqxjv Zqxjv zqxjvs", Lines{"*", "*", "# zqxjvs 12"}},
        // Added to the personal dictionary (& in lower case).
        {"*florbix", std::nullopt},
        {"&Zorblat", std::nullopt},
        {"florbix Florbix zorblat", Lines{"*", "*", "*"}},
        {"$$pp", std::nullopt},
    };
    PipeProcess checker(zynkey(), tmp, tmp / "data");
    auto banner = checker.readLine();
    ASSERT_TRUE(banner.has_value()) << checker.errors();
    EXPECT_THAT(*banner, StartsWith(bannerStart));
    for (const Step& step : steps) {
        if (step.answer) {
            EXPECT_EQ(checker.ask(step.send), *step.answer) << step.send;
        } else if (step.send != "$$pp") {
            checker.send(step.send);
        }
    }
    // The extensions that answer print one line each, without an empty line.
    checker.send("$$pp");
    EXPECT_EQ(checker.readLine(), "2: florbix, zorblat");
    checker.send("$$ps");
    EXPECT_EQ(checker.readLine(), "1: zqxjv");
    checker.send("$$l");
    EXPECT_EQ(checker.readLine(), "en-US");
    for (const std::string ignored : {"$$ra helo,hello", "$$cs ignore-case,true", "$$other", "~", "+", "+tex", "-", "*", "@"}) {
        checker.send(ignored);
    }
    checker.send("$$cr lang");
    EXPECT_EQ(checker.readLine(), "en-US");
    // # without --save writes nothing.
    checker.send("#");
    EXPECT_EQ(checker.ask("helo"), (Lines{"& helo 2 0: hello, help"}));
    EXPECT_EQ(checker.finish(), 0);
    EXPECT_EQ(checker.errors(), "");
    EXPECT_FALSE(fs::exists(userDictionary().parent_path()));
}

TEST_F(IspellPipe, SaveLetsHashSaveTheAddedWords) {
    {
        PipeProcess checker(zynkey({"--save"}), tmp, tmp / "data");
        ASSERT_TRUE(checker.readLine().has_value()) << checker.errors();
        checker.send("*florbix");
        checker.send("@zqxjv");
        EXPECT_EQ(checker.ask("florbix zqxjv"), (std::vector<std::string>{"*", "*"}));
        EXPECT_FALSE(fs::exists(userDictionary()));  // nothing before #
        checker.send("#");
        EXPECT_EQ(checker.ask("hello"), std::vector<std::string>{"*"});
        EXPECT_EQ(checker.finish(), 0);
        EXPECT_EQ(checker.errors(), "");
    }
    EXPECT_THAT(readFile(userDictionary()), HasSubstr("\nflorbix\t"));
    EXPECT_THAT(readFile(userDictionary()), ::testing::Not(HasSubstr("zqxjv")));  // @ is for the session only
    Outcome after = runTool({"--config", config.string(), "spell", "florbix", "zqxjv"}, "", tmp, tmp, tmp / "data");
    EXPECT_EQ(after.out, "florbix\tvalid\t\nzqxjv\ttypo\t\n") << after.err;

    // -a takes no words, --save needs -a, and -a does not go with -l or --words.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"spell", "-a", "hello"}, "zynkey: spell: -a reads standard input: give no WORD (got 'hello')\n"},
        {{"spell", "--save", "hello"}, "zynkey: spell: --save requires -a\n"},
        {{"spell", "-a", "-l"}, "zynkey: spell: options -l and -a cannot be given together\n"},
        {{"spell", "-a", "--words"}, "zynkey: spell: options --words and -a cannot be given together\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--config", config.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome r = runTool(args, "", tmp, tmp, tmp / "data");
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_EQ(r.err, c.message);
    }
}

// An answer line reduced to what both checkers must agree on: which words are misspelled and
// where; "ok" for a correct word (* or -), whatever the suggestions of a misspelled one.
std::string shape(const std::string& line) {
    if (line == "*" || line == "-") return "ok";
    static const std::regex miss(R"(& (\S+) [0-9]+ ([0-9]+): .*)");
    static const std::regex none(R"(# (\S+) ([0-9]+))");
    std::smatch m;
    if (std::regex_match(line, m, miss) || std::regex_match(line, m, none)) return "miss " + m.str(1) + " " + m.str(2);
    return "other: " + line;
}

std::optional<std::string> findOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string rest = path != nullptr ? path : "";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const fs::path candidate = fs::path(rest.substr(0, colon)) / program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    }
    return std::nullopt;
}

// The same editor session through aspell -a and zynkey spell -a (bundled data): the same lines
// answered, the same words found misspelled at the same offsets, and the commands answered
// alike. The text keeps to words both dictionaries agree on.
TEST_F(IspellPipe, AnswersHaveTheShapeOfAspells) {
    const auto aspell = findOnPath("aspell");
    if (!aspell) GTEST_SKIP() << "aspell is not installed (scripts/install-deps.sh installs aspell and aspell-en)";
    const std::vector<std::string> session = {
        "The quick brown fox jumps over the lazy dog.",
        "I recieve teh letter yesterday, and wrold peace.",
        "^Naïve owners in Paris said: helo!",
        "^*not a command, teh",
        "Call 555 or mail john@example.com or see https://example.com/teh now, wrold.",
        "\t  teh and 😀 wrold, “quoted” teh",
        "Hello HELLO hELLO Wrold",
        "don't can't John's won’t",
        "",
        "!",
        "hello teh world",
        "%",
        "@wrold",
        "wrold Wrold teh",
        "*recieve",
        "recieve",
    };
    const auto answers = [&](const std::vector<std::string>& argv) {
        PipeProcess checker(argv, tmp, tmp / "data");
        std::vector<std::string> shapes;
        const auto banner = checker.readLine();
        shapes.push_back(banner && banner->rfind("@(#) International Ispell Version 3.1.20 (but really ", 0) == 0
                             ? "banner"
                             : "no banner: " + banner.value_or("") + checker.errors());
        for (const std::string& line : session) {
            const bool command = line.empty() || std::string("!%@*").find(line[0]) != std::string::npos;
            if (command) {
                checker.send(line);
                continue;
            }
            for (const auto& answer : checker.ask(line)) shapes.push_back(shape(answer));
            shapes.push_back("(end of line)");
        }
        shapes.push_back("exit " + std::to_string(checker.finish()));
        return shapes;
    };
    const auto fromAspell = answers({*aspell, "-a", "--lang=en", "--encoding=utf-8"});
    if (fromAspell.front() != "banner") GTEST_SKIP() << "aspell -a --lang=en does not start (" << fromAspell.front()
                                                     << "); is aspell-en installed?";
    const auto fromZynkey = answers({toolPath(), "spell", "-a"});
    const auto listed = [](const std::vector<std::string>& shapes) {
        std::string text;
        for (const auto& s : shapes) text += "\n  " + s;
        return text;
    };
    EXPECT_EQ(fromZynkey, fromAspell) << "zynkey:" << listed(fromZynkey) << "\naspell:" << listed(fromAspell);
    // What the comparison covers: misspellings in several lines, and offsets after ^ and
    // after characters of more than one byte.
    EXPECT_THAT(fromAspell, ::testing::Contains("miss teh 10"));
    EXPECT_THAT(fromAspell, ::testing::Contains("miss Naïve 1"));
    EXPECT_THAT(fromAspell, ::testing::Contains("miss wrold 13"));
}

}  // namespace
