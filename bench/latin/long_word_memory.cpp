// Peak memory and time of one request on a very long typed word (a pasted token): spell,
// suggest or train with a word of a given size, on the bundled English session. Not a Google
// Benchmark: peak resident memory is a high-water mark of the whole process, so each run is
// one process and one request.
//
//   latin_long_word_memory <spell|suggest|train|context|keystrokes> <bytes> [ascii|accented|one-cluster]
//
// "context" asks for suggestions of a short word after a previous word of that size;
// "keystrokes" asks for suggestions of every prefix of the word in turn, as typing it would. Prints
// the process's peak resident memory before the request (session loaded, word built) and after
// it, and the request's time.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>


#include "bench_data.hpp"
#include "zynkey/zynkey.hpp"

namespace {


long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <spell|suggest|train|context|keystrokes> <bytes> [ascii|accented|one-cluster]\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const std::size_t bytes = std::strtoull(argv[2], nullptr, 10);
    const std::string kind = argc > 3 ? argv[3] : "ascii";

    zyn::nlp::LatinNlpSession session;
    zyn::bench::loadBundledWithoutUserData(session, "zyn-long-word-" + std::to_string(::getpid()));

    // Base64-like letters, or letters with a combining accent on every fourth (ICU segments
    // these; printable ASCII takes a shortcut).
    std::string word;
    word.reserve(bytes + 3);
    const char* letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+/";
    for (std::size_t i = 0; word.size() < bytes; ++i) {
        word.push_back(letters[(i * 7) % 64]);
        if (kind == "accented" && i % 4 == 3) word += "\xCC\x81";
        // One letter and nothing but combining accents after it: a single cluster.
        if (kind == "one-cluster") {
            while (word.size() < bytes) word += "\xCC\x81";
        }
    }

    // The request's inputs are built before measuring: copying the word into them is the
    // caller's cost, not the request's.
    const std::vector<std::string> previousWords = {"the", "cat"};
    const std::vector<std::string> longPrevious = {"the", word};
    const std::vector<std::string> sentence = {"the", word, "cat"};

    const long before = peakKilobytes();
    const auto start = std::chrono::steady_clock::now();
    std::size_t count = 0;
    const zyn::nlp::SuggestionRequestFlags flags(8 | (3 << 8));
    if (mode == "spell") {
        count = session.spell(word, previousWords, flags).suggestions.size();
    } else if (mode == "suggest") {
        std::vector<std::unique_ptr<zyn::nlp::SuggestionCandidate>> results;
        session.suggest(word, previousWords, flags, results);
        count = results.size();
    } else if (mode == "context") {
        std::vector<std::unique_ptr<zyn::nlp::SuggestionCandidate>> results;
        session.suggest("th", longPrevious, flags, results);
        count = results.size();
    } else if (mode == "keystrokes") {
        // Typing the word key by key: one suggestion request per prefix.
        std::vector<std::unique_ptr<zyn::nlp::SuggestionCandidate>> results;
        for (std::size_t length = 1; length <= word.size(); ++length) {
            session.suggest(word.substr(0, length), previousWords, flags, results);
            count += results.size();
        }
    } else if (mode == "train") {
        session.train(session.state.dictionaries[0].get(), sentence, 3);
    } else {
        std::fprintf(stderr, "unknown mode '%s'\n", mode.c_str());
        return 2;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long after = peakKilobytes();
    std::printf("%s %zu bytes (%s): peak RSS before %ld KB, after %ld KB (+%ld KB, %.2f x the word), %.3f s, %zu results\n",
                mode.c_str(), word.size(), kind.c_str(), before, after, after - before,
                static_cast<double>(after - before) * 1024.0 / static_cast<double>(word.size()), seconds, count);
    return 0;
}
