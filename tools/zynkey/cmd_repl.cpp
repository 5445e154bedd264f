// zynkey repl: a small keyboard at the terminal.
//
// After every keystroke it shows the top suggestions for the word being typed (next-word
// predictions once a word is finished) and the time the request took. A word is finished by a
// space or a punctuation mark (an apostrophe or hyphen belongs to the word), or by Tab, which
// takes the first suggestion; . ! ? and Enter end the sentence. Learning works as on a keyboard:
// a sentence's finished words and its n-grams are trained into the user dictionary once, when
// the sentence ends (or the input does); a word still being typed at Enter or at the end of the
// input is not learned. Backspace deletes, back into the words of the current sentence. Ctrl-F
// forgets the first suggestion and saves the user dictionary at once. The user dictionary is
// saved on exit; every save is merged with what other processes saved meanwhile.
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

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <fmt/format.h>

#include "cli.hpp"

namespace zynkey_cli {

namespace {

// True for a character that finishes a word: punctuation other than the apostrophes and the
// hyphen, which are part of words such as don't and well-known.
bool finishesWord(UChar32 c) {
    return u_ispunct(c) && c != '\'' && c != 0x2019 && c != '-';
}

bool endsSentence(UChar32 c) { return c == '.' || c == '!' || c == '?' || c == 0x2026; }

class Keyboard {
  public:
    Keyboard(SessionSetup& setup, zyn::nlp::SuggestionRequestFlags flags, int ngramLevel)
        : setup_(setup), flags_(flags), ngramLevel_(ngramLevel) {}

    // One keystroke: a UTF-8 character, Tab or Backspace.
    void key(const std::string& character) {
        if (character == "\t") return takeFirst();
        if (character == "\x7f" || character == "\b") return backspace();
        UChar32 c = 0;
        int32_t i = 0;
        U8_NEXT(character.data(), i, static_cast<int32_t>(character.size()), c);
        if (c >= 0 && c < 0x20) return;  // other control characters type nothing
        if (c == ' ') return finishWord(character);
        if (c >= 0 && finishesWord(c)) {
            finishWord(character);
            if (endsSentence(c)) endSentence();
            return;
        }
        word_ += character;
    }

    // Forgets the first suggestion and saves; returns "forgot<TAB>word<TAB>outcome", or empty
    // when there is no suggestion.
    std::string forgetFirst() {
        if (suggestions_.empty()) return "";
        const std::string word = suggestions_.front();
        return "forgot\t" + word + "\t" + forgetAndSave(setup_, word);
    }

    // Enter, and the end of the input: the sentence ends, the word still being typed is dropped.
    void enter() {
        word_.clear();
        endSentence();
        before_.clear();
    }

    // Asks for the suggestions of the current state; returns the milliseconds the call took.
    double refresh() {
        std::vector<std::unique_ptr<zyn::nlp::SuggestionCandidate>> results;
        auto start = std::chrono::steady_clock::now();
        setup_.session->suggest(word_, words(), flags_, results);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        suggestions_.clear();
        for (const auto& candidate : results) suggestions_.push_back(candidate->text);
        return ms;
    }

    std::string text() const {
        std::string out = before_;
        for (const auto& piece : pieces_) out += piece.word + piece.after;
        return out + word_;
    }
    std::string suggestionList(const std::string& separator) const { return joined(suggestions_, separator); }
    std::size_t sentencesLearned() const { return learned_; }

  private:
    // A finished word of the current sentence and what was typed after it.
    struct Piece {
        std::string word;
        std::string after;
        // Taken from the suggestions (Tab): the user chose it explicitly.
        bool chosen = false;
    };

    std::vector<std::string> words() const {
        std::vector<std::string> out;
        for (const auto& piece : pieces_) {
            if (!piece.word.empty()) out.push_back(piece.word);
        }
        return out;
    }

    void finishWord(const std::string& separator) {
        if (!word_.empty() || pieces_.empty()) {
            pieces_.push_back({word_, separator});
            word_.clear();
        } else {
            pieces_.back().after += separator;
        }
    }

    void takeFirst() {
        if (suggestions_.empty()) return;
        word_ = suggestions_.front();
        finishWord(" ");
        pieces_.back().chosen = true;
    }

    void backspace() {
        if (!word_.empty()) {
            word_.erase(lastCharacter(word_));
        } else if (!pieces_.empty()) {
            // Back over what followed the last word; with it gone, the word is being typed again.
            Piece& last = pieces_.back();
            last.after.erase(lastCharacter(last.after));
            if (last.after.empty()) {
                word_ = last.word;
                pieces_.pop_back();
            }
        }
    }

    // The finished words of the sentence, and the n-grams among them, are learned once.
    void endSentence() {
        const std::vector<std::string> sentence = words();
        if (!sentence.empty()) {
            // The positions (among the words) of the words taken from the suggestions.
            std::vector<std::size_t> chosen;
            std::size_t position = 0;
            for (const auto& piece : pieces_) {
                if (piece.word.empty()) continue;
                if (piece.chosen) chosen.push_back(position);
                ++position;
            }
            setup_.trainChosen(0, sentence, ngramLevel_, chosen);
            ++learned_;
        }
        before_ = text();
        pieces_.clear();
    }

    static std::size_t lastCharacter(const std::string& text) {
        std::size_t i = text.size() - 1;
        while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
        return i;
    }

    SessionSetup& setup_;
    zyn::nlp::SuggestionRequestFlags flags_;
    int ngramLevel_;
    std::string before_;  // earlier sentences of the line, as typed
    std::vector<Piece> pieces_;
    std::string word_;
    std::vector<std::string> suggestions_;
    std::size_t learned_ = 0;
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
            if (c == forgetKey) {
                const std::string notice = keyboard.forgetFirst();
                if (!notice.empty()) std::cout << notice << '\n';
            } else {
                keyboard.key(line.substr(i, length));
            }
            i += length;
            report();
        }
        keyboard.enter();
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
    std::cout << "zynkey repl: type; space or punctuation finishes a word, Tab takes the first suggestion,\n"
                 "Ctrl-F forgets it, Enter ends the sentence (a half-typed word is not learned), Ctrl-D or\n"
                 "Esc quits.\n";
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
            keyboard.key(pending);
            pending.clear();
        } else if (c == '\t' || c == 0x7F || c == '\b') {
            keyboard.key(std::string(1, byte));
        } else if (c == forgetKey) {
            notice = keyboard.forgetFirst();
            for (char& t : notice) t = t == '\t' ? ' ' : t;
        } else if (c == '\r' || c == '\n') {
            keyboard.enter();
            std::cout << "\n\n";
        } else if (c >= 0x20) {
            keyboard.key(std::string(1, byte));
        } else {
            continue;
        }
        draw();
    }
    std::cout << "\n\n";
}

}  // namespace

void addReplCommand(Commands& commands) {
    struct Options {
        int limit = 5;
        int ngram = 3;
    };
    auto o = std::make_shared<Options>();
    CLI::App& command = commands.add(
        nullptr, "repl",
        "An interactive keyboard that learns what is typed.\n"
        "An interactive keyboard: type, and see the suggestions after every keystroke. Space or\n"
        "punctuation finishes a word, Tab takes the first suggestion, . ! ? and Enter end a sentence.\n"
        "Each sentence's finished words and n-grams are learned when it ends; a word still being\n"
        "typed at Enter or at the end is not. Ctrl-F forgets the first suggestion (and saves).\n"
        "Ctrl-D or Esc quits and saves the user dictionary.\n"
        "Through a pipe it reads lines of keystrokes instead, ending at ':quit' or the end of the input.",
        [o, &commands] {
            SessionSetup setup = loadSession(commands.common(), UserDictionaryUse::saveIfPossible);
            setup.dictionary(0);
            Keyboard keyboard(setup, makeFlags(o->limit, o->ngram, 0, false, false), o->ngram);
            if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
                terminalMode(keyboard);
            } else {
                lineMode(keyboard);
            }
            keyboard.enter();  // the end of the input ends the sentence
            if (!setup.userDictionaryUnsaved.empty()) {
                std::cout << fmt::format("not saved: {}\n", setup.userDictionaryUnsaved);
            } else if (setup.changes[0] == 0) {
                std::cout << fmt::format("{}: {}\n", keyboard.sentencesLearned() == 0 ? "nothing learned" : "nothing new to save",
                                         setup.userDictionaryPath.string());
            } else {
                setup.save(0);
                std::cout << fmt::format("saved {}\n", setup.userDictionaryPath.string());
            }
            return 0;
        });
    addNumber(command, "limit", o->limit, 1, 255, "suggestions shown, 1-255 (default 5)");
    addNumber(command, "ngram", o->ngram, 0, 15, "highest n-gram level for the requests and for learning, 0-15 (default 3)");
}

}  // namespace zynkey_cli
