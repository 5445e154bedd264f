// Helpers of the dictionary image tests: random dictionaries made through the trie's own
// operations (so that the order of creation can be varied), images built and opened from bytes,
// and a thread with a small stack for the deep cases.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>

#include <exception>
#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <zynkey/zynkey.hpp>

#include "dictionary_fixture.hpp"
#include "image_content.hpp"

namespace zyn::nlp::testing {

// A dictionary as plain data: what it holds, independent of any trie.
struct DictionaryData {
    struct Word {
        std::string text;
        int64_t score;
        bool offensive;
        bool hidden;
    };
    struct Ngram {
        std::vector<std::string> words;
        int64_t score;
    };
    struct Shortcut {
        std::string text;
        std::string expansion;
    };
    std::vector<Word> words;
    std::vector<Ngram> ngrams;
    std::vector<Shortcut> shortcuts;
};

// Random content over a small alphabet of clusters (multi-byte ones, one that is two code
// points, a control byte inside words, texts a plain line cannot start with), scores that are 0,
// small, negative (a load clamps them) or beyond 32 bits, n-grams of 2 to `longest` words that
// name words, the start token and other control words.
inline DictionaryData randomDictionary(uint32_t seed, std::size_t wordCount, std::size_t ngramCount,
                                       std::size_t shortcutCount, std::size_t longest = 5) {
    std::mt19937 rng(seed);
    const std::vector<std::string> alphabet = {"a", "b", "c", "e", "\xC3\xA9", "e\xCC\x81", "\xC3\x9F", "\xE6\x97\xA5",
                                               "\xF0\x9F\x91\x8D", "A", "'", "-", "#", "[", " "};
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    const auto text = [&](std::size_t maxClusters) {
        std::string made;
        const std::size_t clusters = 1 + pick(maxClusters);
        for (std::size_t i = 0; i < clusters; ++i) {
            // A control byte inside a word now and then (never first, never the separator).
            if (i > 0 && pick(40) == 0) {
                made += '\x01';
                continue;
            }
            made += alphabet[pick(alphabet.size())];
        }
        // A plain line cannot end in a space, but an escaped one can: keep a few.
        return made;
    };
    const auto score = [&]() -> int64_t {
        switch (pick(10)) {
            case 0: return 0;
            case 1: return -static_cast<int64_t>(pick(50));
            case 2: return static_cast<int64_t>(0xFFFFFFFFull - 1 + pick(3));
            case 3: return static_cast<int64_t>(1ull << 40) + static_cast<int64_t>(pick(1000));
            default: return static_cast<int64_t>(pick(5000));
        }
    };
    DictionaryData data;
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < wordCount; ++i) {
        std::string word = text(6);
        if (std::find(seen.begin(), seen.end(), word) != seen.end()) continue;
        seen.push_back(word);
        data.words.push_back({word, score(), pick(6) == 0, pick(8) == 0});
    }
    const std::vector<std::string> controls = {std::string(ngramStartToken), std::string(1, '\x01'),
                                               std::string(1, '\0'), std::string(1, '\x1F')};
    for (std::size_t i = 0; i < ngramCount && !data.words.empty(); ++i) {
        DictionaryData::Ngram ngram;
        const std::size_t length = 2 + pick(longest - 1);
        bool anyWord = false;
        for (std::size_t w = 0; w < length; ++w) {
            if (pick(4) == 0) {
                ngram.words.push_back(pick(3) == 0 ? controls[pick(controls.size())] : std::string(ngramStartToken));
            } else {
                ngram.words.push_back(data.words[pick(data.words.size())].text);
                anyWord = true;
            }
        }
        if (!anyWord) ngram.words.back() = data.words[pick(data.words.size())].text;
        ngram.score = score();
        // Each n-gram once: a second score would make the content depend on the order.
        const bool repeated = std::any_of(data.ngrams.begin(), data.ngrams.end(),
                                          [&](const DictionaryData::Ngram& other) { return other.words == ngram.words; });
        if (!repeated) data.ngrams.push_back(std::move(ngram));
    }
    for (std::size_t i = 0; i < shortcutCount; ++i) {
        std::string expansion = pick(5) == 0 ? "" : text(8);
        if (pick(5) == 0) expansion += "\t x ";
        std::string typed = pick(3) == 0 && !data.words.empty() ? data.words[pick(data.words.size())].text : text(4);
        const bool repeated = std::any_of(data.shortcuts.begin(), data.shortcuts.end(),
                                          [&](const DictionaryData::Shortcut& other) { return other.text == typed; });
        if (!repeated) data.shortcuts.push_back({std::move(typed), std::move(expansion)});
    }
    return data;
}

// Puts the content into `dictionary`'s trie through the trie's operations, in the order given
// by `order` (a permutation of all items: words, then n-grams, then shortcuts, by index), as
// code that builds a dictionary would; then recalculates its tables as a load does.
inline void insertInto(LatinDictionary& dictionary, const DictionaryData& data, const std::vector<std::size_t>& order) {
    TrieNode<>* root = dictionary.root.get();
    for (const std::size_t item : order) {
        if (item < data.words.size()) {
            const auto& word = data.words[item];
            UniString clusters = testing::clusters(word.text);
            TrieNode<>* node = root;
            for (const auto& cluster : clusters) node = node->findOrCreate(cluster);
            WordEntryProperties* properties = node->properties[dictionary.id].wordPropertiesOrCreate();
            properties->absoluteScore = word.score;
            properties->isPossiblyOffensive = word.offensive;
            properties->isHidden = word.hidden;
        } else if (item < data.words.size() + data.ngrams.size()) {
            const auto& ngram = data.ngrams[item - data.words.size()];
            std::vector<UniString> words;
            for (const auto& word : ngram.words) words.push_back(testing::clusters(word));
            TrieNode<>* node = algorithms::ngrams::insertNgram(root, dictionary.id, words);
            node->properties[dictionary.id].ngramProperties()->absoluteScore = ngram.score;
        } else {
            const auto& shortcut = data.shortcuts[item - data.words.size() - data.ngrams.size()];
            UniString clusters = testing::clusters(shortcut.text);
            TrieNode<>* node = root;
            for (const auto& cluster : clusters) node = node->findOrCreate(cluster);
            ShortcutEntryProperties* properties = node->properties[dictionary.id].shortcutPropertiesOrCreate();
            properties->absoluteScore = 1;
            properties->expansion = shortcut.expansion;
        }
    }
    dictionary.recalculateAllFrequencyScores();
}

inline std::vector<std::size_t> identityOrder(const DictionaryData& data) {
    std::vector<std::size_t> order(data.words.size() + data.ngrams.size() + data.shortcuts.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    return order;
}

// What a save of `dictionary` keeps, as a load reads it back: the oracle an image is held to.
inline std::unique_ptr<LatinDictionary> reloaded(LatinDictionary& dictionary) {
    return loaded(saved(dictionary), dictionary.id);
}

// The lines of a text, sorted: two saves of the same content in another trie order compare equal.
inline std::vector<std::string> sortedLinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Equal bytes, or a failure that says where they first differ (not the whole image).
inline ::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    return ::testing::AssertionFailure() << "the images differ: " << actual.size() << " and " << expected.size()
                                         << " bytes, first difference at byte " << at;
}

inline std::shared_ptr<const DictionaryImage> imageOf(LatinDictionary& dictionary) {
    return dictionaryImageFromBytes(buildDictionaryImage(dictionary));
}

// Runs `body` on a new thread whose stack is `stackSize` bytes; rethrows what it threw.
inline void runOnSmallStack(std::size_t stackSize, const std::function<void()>& body) {
    struct Task {
        const std::function<void()>* body;
        std::exception_ptr error;
    } task{&body, nullptr};
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, stackSize), 0);
    pthread_t thread;
    const int created = pthread_create(
        &thread, &attr,
        [](void* arg) -> void* {
            auto* t = static_cast<Task*>(arg);
            try {
                (*t->body)();
            } catch (...) {
                t->error = std::current_exception();
            }
            return nullptr;
        },
        &task);
    pthread_attr_destroy(&attr);
    ASSERT_EQ(created, 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    if (task.error) std::rethrow_exception(task.error);
}

}  // namespace zyn::nlp::testing
