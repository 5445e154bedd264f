// zynkey repl: a small keyboard at the terminal.
//
// After every keystroke it shows the top suggestions for the word being typed (next-word
// predictions once a space has been typed) and the time the request took. Space commits the
// word and trains it into the user dictionary; Tab takes the first suggestion and commits it;
// Ctrl-F forgets the first suggestion and saves the user dictionary at once; Backspace deletes;
// Enter ends the sentence. The user dictionary is saved on exit.
//
// At a terminal it reads single keystrokes (Ctrl-D, Ctrl-C or Esc quits). Driven through a pipe
// it reads lines instead (line mode): each character of a line is one keystroke (a tab character
// is Tab, a DEL or backspace character is Backspace, a Ctrl-F character forgets), the end of the
// line is Enter, a line ":quit" quits, and so does the end of the input. Every keystroke prints
// one line:
//   <sentence so far><TAB><suggestions joined by commas><TAB><milliseconds> ms
// and a forgetting keystroke first prints forgot<TAB><word><TAB>removed|blocked.
#include <chrono>
#include <csignal>
#include <poll.h>
#include <iostream>
#include <termios.h>
#include <unistd.h>

#include <fmt/format.h>

#include "cli.hpp"

namespace zynkey_cli {

namespace {

const CommandDefinition replCommand{
    "repl",
    "[options]",
    "An interactive keyboard: type, and see the suggestions after every keystroke. Space commits\n"
    "a word and trains the user dictionary, Tab takes the first suggestion, Ctrl-F forgets it\n"
    "(and saves), Enter ends a sentence, Ctrl-D or Esc quits (the user dictionary is saved). Through a pipe it reads lines of\n"
    "keystrokes instead, ending at ':quit' or the end of the input.",
    {
        {"limit", "N", "suggestions shown, 1-255 (default 5)"},
        {"ngram", "N", "highest n-gram level for the requests (default 3)"},
    }};

class Keyboard {
  public:
    Keyboard(zyn::nlp::LatinNlpSession& session, zyn::nlp::SuggestionRequestFlags flags)
        : session_(session), flags_(flags) {}

    void type(const std::string& character) { word_ += character; }

    void backspace() {
        if (!word_.empty()) {
            std::size_t i = word_.size() - 1;
            while (i > 0 && (static_cast<unsigned char>(word_[i]) & 0xC0) == 0x80) --i;
            word_.erase(i);
        } else if (!sentence_.empty()) {
            word_ = sentence_.back();  // back into the previous word (its training stays)
            sentence_.pop_back();
        }
    }

    void commit() {
        if (word_.empty()) return;
        sentence_.push_back(word_);
        session_.train(session_.state.dictionaries[0].get(), {word_}, 1);
        word_.clear();
    }

    void takeFirst() {
        if (suggestions_.empty()) return;
        word_ = suggestions_.front();
        commit();
    }

    // Forgets the first suggestion and saves; returns "forgot<TAB>word<TAB>outcome", or empty
    // when there is no suggestion.
    std::string forgetFirst() {
        if (suggestions_.empty()) return "";
        const std::string word = suggestions_.front();
        return "forgot\t" + word + "\t" + forgetAndSave(session_, word);
    }

    void endSentence() {
        commit();
        sentence_.clear();
    }

    // Asks for the suggestions of the current state; returns the milliseconds the call took.
    double refresh() {
        std::vector<std::unique_ptr<zyn::nlp::SuggestionCandidate>> results;
        auto start = std::chrono::steady_clock::now();
        session_.suggest(word_, sentence_, flags_, results);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        suggestions_.clear();
        for (const auto& candidate : results) suggestions_.push_back(candidate->text);
        return ms;
    }

    std::string text() const {
        std::string out;
        for (const auto& w : sentence_) out += w + " ";
        return out + word_;
    }
    std::string suggestionList(const std::string& separator) const { return joined(suggestions_, separator); }

  private:
    zyn::nlp::LatinNlpSession& session_;
    zyn::nlp::SuggestionRequestFlags flags_;
    std::vector<std::string> sentence_;
    std::string word_;
    std::vector<std::string> suggestions_;
};

constexpr unsigned char forgetKey = 6;  // Ctrl-F

void lineMode(Keyboard& keyboard) {
    auto report = [&] {
        double ms = keyboard.refresh();
        std::cout << fmt::format("{}\t{}\t{:.3f} ms\n", keyboard.text(), keyboard.suggestionList(","), ms);
    };
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == ":quit") break;
        for (std::size_t i = 0; i < line.size();) {
            std::size_t length = 1;
            unsigned char c = static_cast<unsigned char>(line[i]);
            if (c >= 0xC0) {
                while (i + length < line.size() && (static_cast<unsigned char>(line[i + length]) & 0xC0) == 0x80) ++length;
            }
            if (c == ' ') keyboard.commit();
            else if (c == '\t') keyboard.takeFirst();
            else if (c == 0x7F || c == '\b') keyboard.backspace();
            else if (c == forgetKey) {
                const std::string notice = keyboard.forgetFirst();
                if (!notice.empty()) std::cout << notice << '\n';
            }
            else keyboard.type(line.substr(i, length));
            i += length;
            report();
        }
        keyboard.endSentence();
        std::cout << "\n";
        std::cout.flush();
    }
}

struct RawTerminal {
    termios saved{};
    bool active = false;
    RawTerminal() {
        if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
        termios raw = saved;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        active = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    ~RawTerminal() {
        if (active) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    }
};

void terminalMode(Keyboard& keyboard) {
    std::cout << "zynkey repl: type; space commits, Tab takes the first suggestion, Ctrl-F forgets it,\n"
                 "Enter ends the sentence, Ctrl-D or Esc quits.\n";
    std::string notice;
    RawTerminal raw;
    auto draw = [&] {
        double ms = keyboard.refresh();
        const std::string text = keyboard.text();
        std::size_t column = 2;
        for (unsigned char c : text) column += (c & 0xC0) != 0x80 ? 1 : 0;
        std::cout << "\r\033[K> " << text << "\n\r\033[K  " << keyboard.suggestionList("  |  ")
                  << fmt::format("   ({:.2f} ms)", ms) << (notice.empty() ? "" : "   [" + notice + "]") << "\033[1A\r";
        notice.clear();
        if (column > 0) std::cout << "\033[" << column << "C";
        std::cout.flush();
    };
    draw();
    std::string pending;
    for (;;) {
        char byte = 0;
        ssize_t n = ::read(STDIN_FILENO, &byte, 1);
        if (n <= 0) break;
        unsigned char c = static_cast<unsigned char>(byte);
        if (c == 4 || c == 3) break;  // Ctrl-D, Ctrl-C
        if (c == 27) {
            // Esc alone quits; the escape sequences of arrow and function keys are skipped.
            pollfd more{STDIN_FILENO, POLLIN, 0};
            if (poll(&more, 1, 50) <= 0) break;
            char skipped[16];
            while (poll(&more, 1, 10) > 0 && ::read(STDIN_FILENO, skipped, sizeof skipped) > 0) {
            }
            continue;
        }
        if (!pending.empty() || c >= 0xC0) {
            pending += byte;
            // A complete UTF-8 sequence: its length is given by the lead byte.
            unsigned char lead = static_cast<unsigned char>(pending[0]);
            std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            if (pending.size() < need) continue;
            keyboard.type(pending);
            pending.clear();
        } else if (c == ' ') {
            keyboard.commit();
        } else if (c == '\t') {
            keyboard.takeFirst();
        } else if (c == forgetKey) {
            notice = keyboard.forgetFirst();
            for (char& t : notice) t = t == '\t' ? ' ' : t;
        } else if (c == 0x7F || c == '\b') {
            keyboard.backspace();
        } else if (c == '\r' || c == '\n') {
            keyboard.endSentence();
            std::cout << "\n\n";
        } else if (c >= 0x20) {
            keyboard.type(std::string(1, byte));
        } else {
            continue;
        }
        draw();
    }
    std::cout << "\n\n";
}

}  // namespace

int runRepl(const std::vector<std::string>& argv) {
    Args args(replCommand, argv);
    if (args.help) {
        std::cout << helpText(replCommand);
        return 0;
    }
    if (!args.positional.empty()) throw UsageError(fmt::format("repl: unexpected argument '{}'", args.positional[0]));
    const int limit = args.getInt("limit", 5, 1, 255);
    const int ngram = args.getInt("ngram", 3, 0, 15);
    initIcu(args);
    SessionSetup setup = loadSession(args);
    Keyboard keyboard(*setup.session, makeFlags(limit, ngram, 0, false, false));
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
        terminalMode(keyboard);
    } else {
        lineMode(keyboard);
    }
    saveDictionary(*setup.session->state.dictionaries[0]);
    std::cout << fmt::format("saved {}\n", setup.session->state.dictionaries[0]->filePath.string());
    return 0;
}

}  // namespace zynkey_cli
