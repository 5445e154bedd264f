// Shared pieces of the fuzz targets: a check that stops the run with a message (a finding for
// libFuzzer, a failed test when the seeds are replayed), and a canonical listing of a
// dictionary's content for comparing two dictionaries entry by entry.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "nlp/dictionary/latin_dictionary.hpp"

namespace zyn::fuzz {

#define ZYN_FUZZ_CHECK(condition, message)                                                        \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "%s:%d: check failed: %s: %s\n", __FILE__, __LINE__, #condition, \
                         std::string(message).c_str());                                           \
            std::abort();                                                                         \
        }                                                                                         \
    } while (false)

// Every entry of `dictionary` as one line: kind, level, the words as length-prefixed
// clusters (so no byte of a word can be mistaken for a delimiter), the scores, flags and
// expansion. Sorted, so the order of the trie's children does not matter.
inline std::vector<std::string> contentOf(nlp::LatinDictionary& dictionary) {
    std::vector<std::string> lines;
    dictionary.forEachEntry([&](std::span<const UniString> words, int level, nlp::TrieNode<>*,
                                nlp::EntryProperties* record) {
        std::string path = std::to_string(level) + ":";
        for (const UniString& word : words) {
            path += "[";
            for (const std::string& cluster : word) path += std::to_string(cluster.size()) + "'" + cluster;
            path += "]";
        }
        if (record->word) {
            lines.push_back("w " + path + " " + std::to_string(record->word->absoluteScore) +
                            (record->word->isPossiblyOffensive ? " p" : "") + (record->word->isHidden ? " h" : ""));
        }
        if (record->ngram) lines.push_back("n " + path + " " + std::to_string(record->ngram->absoluteScore));
        if (record->shortcut) {
            lines.push_back("s " + path + " " + std::to_string(record->shortcut->expansion.size()) + "'" +
                            record->shortcut->expansion);
        }
    });
    std::sort(lines.begin(), lines.end());
    return lines;
}

inline std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

inline std::string serialized(nlp::LatinDictionary& dictionary) {
    std::ostringstream stream;
    dictionary.serialize(stream);
    return stream.str();
}

// Saves `first`, loads the saved text into a fresh dictionary of its own trie and checks that
// it holds the same content. With `sameText`, the reloaded dictionary must also save to the
// very same text; without, that is checked one round later (a trained dictionary's entries
// are saved in the order training created them, a loaded one's in file order, so only from
// the first reload on must the text stay fixed). `what` names the origin of `first`.
inline void checkRoundTrip(nlp::LatinDictionary& first, const char* what, bool sameText = true) {
    const std::string saved = serialized(first);
    nlp::LatinDictionary second(first.id);
    std::istringstream input(saved);
    try {
        second.deserialize(input);
    } catch (const std::exception& error) {
        ZYN_FUZZ_CHECK(false, std::string(what) + ": the saved file does not load again: " + error.what());
    }
    ZYN_FUZZ_CHECK(contentOf(first) == contentOf(second), std::string(what) + ": the reloaded content differs");
    if (sameText) {
        const std::string again = serialized(second);
        // ZYN_FUZZ_UNORDERED_TEXT lets a run look past a known fault of line order: the two
        // texts then need the same lines only.
        if (std::getenv("ZYN_FUZZ_UNORDERED_TEXT") != nullptr) {
            ZYN_FUZZ_CHECK(sortedLines(again) == sortedLines(saved),
                           std::string(what) + ": the reloaded dictionary saves other lines");
        } else {
            ZYN_FUZZ_CHECK(again == saved, std::string(what) + ": the reloaded dictionary saves differently");
        }
    } else {
        checkRoundTrip(second, what, true);
    }
}

}  // namespace zyn::fuzz
