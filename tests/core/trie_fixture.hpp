// Small helpers for building tries in tests: words as grapheme clusters, n-grams as lists of
// words, and printable forms of what the walks report.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include <zynkey/zynkey.hpp>

namespace zyn::nlp::testing {

using Node = TrieNode<>;

// The grapheme clusters of `text` (root rules).
inline UniString clusters(const std::string& text) {
    UniString word;
    str::toUniString(text, word, "");
    return word;
}

inline std::vector<UniString> ngramOf(std::initializer_list<const char*> words) {
    std::vector<UniString> ngram;
    for (const char* word : words) ngram.push_back(clusters(word));
    return ngram;
}

inline std::string joined(std::span<const std::string> word) {
    std::string text;
    for (const auto& cluster : word) text += cluster;
    return text;
}

// "a b c" for the n-gram (a, b, c).
inline std::string joined(std::span<const std::vector<std::string>> ngram) {
    std::string text;
    for (const auto& word : ngram) {
        if (!text.empty()) text += ' ';
        text += joined(word);
    }
    return text;
}

// The node of `text` below `root`, created with its path when absent.
inline Node* nodeOf(Node* root, const std::string& text) {
    Node* node = root;
    for (const auto& cluster : clusters(text)) node = node->findOrCreate(cluster);
    return node;
}

inline WordEntryProperties* addWord(Node* root, signed char id, const std::string& text, int64_t score = 0) {
    WordEntryProperties* word = nodeOf(root, text)->properties[id].wordPropertiesOrCreate();
    word->absoluteScore = score;
    return word;
}

inline ShortcutEntryProperties* addShortcut(Node* root, signed char id, const std::string& text,
                                            const std::string& expansion) {
    ShortcutEntryProperties* shortcut = nodeOf(root, text)->properties[id].shortcutPropertiesOrCreate();
    shortcut->expansion = expansion;
    return shortcut;
}

inline Node* addNgram(Node* root, signed char id, std::initializer_list<const char*> words, int64_t score = 0) {
    const auto ngram = ngramOf(words);
    Node* node = algorithms::ngrams::insertNgram(root, id, ngram);
    node->properties.at(id).ngramProperties()->absoluteScore = score;
    return node;
}

inline std::vector<std::string> wordsOf(Node* root, signed char id) {
    std::vector<std::string> out;
    algorithms::words::forEachWord(root, id, [&](std::span<const std::string> word, Node*, WordEntryProperties*) {
        out.push_back(joined(word));
    });
    return out;
}

}  // namespace zyn::nlp::testing
