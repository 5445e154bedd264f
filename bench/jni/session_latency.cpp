// The latency of suggest while other threads use the same session, called from C++: the
// counterpart of JavaSessionLatency.java, which runs the same scenario through the Java API
// (scripts/bench-java.sh runs both and compares them).
//
//   session_latency <config.json> [--seconds=N] [--spell]
//
// The configuration's user dictionary is filled with 20,000 generated words (and 20,000 bigrams
// between them) and saved. Then, for N seconds (default 10):
//   - a saver thread saves the user dictionary every 250 ms;
//   - with --spell, a spell-check thread checks misspelled words back to back;
//   - the measured thread calls suggest every 10 ms (a fixed rate: a late call does not shift
//     the ones after it), with a three-letter prefix of common words and two previous words, 8 candidates,
//     n-grams of up to 3 words.
// Prints the number of suggest calls and their median, 99th percentile and slowest time in
// milliseconds, and the number of saves and spell checks done.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "zynkey/zynkey.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The i-th generated word: "zq" and i in base 26 with the letters a-z as digits, so that no
// generated word is a base word and all are distinct.
std::string generatedWord(int i) {
    std::string word = "zq";
    do {
        word += static_cast<char>('a' + i % 26);
        i /= 26;
    } while (i > 0);
    return word;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto k = std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())));
    return values[k];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CONFIG.json [--seconds=N] [--spell]\n", argv[0]);
        return 2;
    }
    int seconds = 10;
    bool withSpell = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strncmp(argv[i], "--seconds=", 10) == 0) {
            seconds = std::atoi(argv[i] + 10);
        } else if (std::strcmp(argv[i], "--spell") == 0) {
            withSpell = true;
        } else {
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
    }

    zyn::nlp::LatinNlpSession session;
    try {
        session.loadConfigFromFile(argv[1]);
    } catch (const zyn::nlp::UserDictionaryUnreadable&) {
    }
    zyn::nlp::LatinDictionary* user = session.state.dictionaries.at(0).get();
    for (int i = 0; i < 20000; ++i) session.train(user, {generatedWord(i), generatedWord(i + 1)}, 2);
    session.persistDictionary(0);

    std::atomic<bool> stop{false};
    std::atomic<long> saves{0}, spells{0};
    std::thread saver([&] {
        auto next = Clock::now();
        while (!stop.load()) {
            next += std::chrono::milliseconds(250);
            std::this_thread::sleep_until(next);
            if (stop.load()) break;
            session.persistDictionary(0);
            ++saves;
        }
    });
    std::thread speller;
    if (withSpell) {
        speller = std::thread([&] {
            const std::vector<std::string> typos = {"helo", "wrold", "teh", "becuase", "informtion", "peopel", "yesterdy"};
            const std::vector<std::string> previous = {"I", "think"};
            const zyn::nlp::SuggestionRequestFlags flags(5 | (3 << 8));
            for (std::size_t i = 0; !stop.load(); ++i) {
                (void)session.spell(typos[i % typos.size()], previous, flags);
                ++spells;
            }
        });
    }

    const std::vector<std::string> prefixes = {"the", "hou", "bec", "yes", "inf", "peo", "wor", "abo"};
    const std::vector<std::string> previous = {"I", "think"};
    const zyn::nlp::SuggestionRequestFlags flags(8 | (3 << 8));
    std::vector<std::unique_ptr<zyn::nlp::SuggestionCandidate>> results;
    // Warm-up, as the Java side warms up its JIT.
    for (std::size_t i = 0; i < 200; ++i) session.suggest(prefixes[i % prefixes.size()], previous, flags, results);
    std::vector<double> times;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    auto next = Clock::now();
    for (std::size_t i = 0; Clock::now() < end; ++i) {
        const auto start = Clock::now();
        session.suggest(prefixes[i % prefixes.size()], previous, flags, results);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
    }
    stop.store(true);
    saver.join();
    if (speller.joinable()) speller.join();

    std::printf("c++%s: suggest calls %zu, median %.3f ms, p99 %.3f ms, max %.3f ms; saves %ld, spell checks %ld\n",
                withSpell ? " (save + spell)" : " (save)", times.size(), percentile(times, 0.5), percentile(times, 0.99),
                percentile(times, 1.0), saves.load(), spells.load());
    return 0;
}
