#include "nlp/ranking/backoff_language_model.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>

#include "nlp/core/entry_properties.hpp"
#include "nlp/core/ngrams.hpp"
#include "nlp/core/score_bounds.hpp"
#include "nlp/ranking/case_folding.hpp"

namespace zyn::nlp::ranking {

using detail::equalIgnoringCase;

namespace {

// The separators and totals of one context level (see BackoffLanguageModel).
struct CachedLevel {
    std::vector<TrieNode<>*> separators;
    std::vector<double> totals;
};

// The context levels that BackoffLanguageModel found on this thread since the last change of
// any trie (trieChangeCount): their totals depend on the trie's records alone, not on the
// typed letters, so every keystroke of a word and every recurring context reuses them. At
// most `capacity` levels; when full it starts again empty.
class LevelCache {
  public:
    static constexpr std::size_t capacity = 4096;

    // Forgets everything when a trie may have changed since the levels were stored.
    void sync(uint64_t change) {
        if (change == change_) return;
        entries_.clear();
        change_ = change;
    }

    // The key of a level: the root, the dictionaries' ids in order and the words, each cluster
    // with its length, so that no two levels share a key.
    static void makeKey(const TrieNode<>* root, const std::vector<const LatinDictionary*>& dictionaries,
                        std::span<const UniString> words, std::string& key) {
        key.clear();
        const auto append = [&](const void* data, std::size_t size) { key.append(static_cast<const char*>(data), size); };
        append(&root, sizeof root);
        const std::size_t count = dictionaries.size();
        append(&count, sizeof count);
        for (const LatinDictionary* dictionary : dictionaries) append(&dictionary->id, sizeof dictionary->id);
        for (const UniString& word : words) {
            const std::size_t clusters = word.size();
            append(&clusters, sizeof clusters);
            for (const std::string& cluster : word) {
                const std::size_t size = cluster.size();
                append(&size, sizeof size);
                key += cluster;
            }
        }
    }

    const CachedLevel* find(const std::string& key) const {
        const auto it = entries_.find(key);
        return it == entries_.end() ? nullptr : &it->second;
    }

    void store(const std::string& key, const std::vector<TrieNode<>*>& separators, const std::vector<double>& totals) {
        if (entries_.size() >= capacity) entries_.clear();
        entries_.insert_or_assign(key, CachedLevel{separators, totals});
    }

  private:
    uint64_t change_ = 0;
    std::unordered_map<std::string, CachedLevel> entries_;
};

LevelCache& threadLevelCache() {
    thread_local LevelCache cache;
    return cache;
}

// Appends to `kept` the `limit` continuations of `found` (count, node) with the largest counts,
// largest first; among equal counts the one whose word is smaller byte by byte comes first and
// is kept first. Ties are broken by the word, not by where the walk met the node, so the same
// continuations are kept under any standard library and any order of the trie's children.
// Words are built only for the continuations kept and for those tied at the least kept count.
void keepMostFrequent(std::vector<std::pair<double, TrieNode<>*>>& found, std::size_t limit,
                      std::vector<TrieNode<>*>& kept) {
    const std::size_t keep = std::min(found.size(), limit);
    if (keep == 0) return;
    const auto byCount = [](const auto& a, const auto& b) { return a.first > b.first; };
    std::nth_element(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(keep - 1), found.end(), byCount);
    const double least = found[keep - 1].first;
    struct Entry {
        double count;
        std::string word;
        TrieNode<>* node;
    };
    std::vector<Entry> above;
    std::vector<Entry> tied;
    for (const auto& [count, node] : found) {
        if (count > least) {
            above.push_back({count, BackoffLanguageModel::continuationText(node), node});
        } else if (count == least) {
            tied.push_back({count, BackoffLanguageModel::continuationText(node), node});
        }
    }
    const auto byCountThenWord = [](const Entry& a, const Entry& b) {
        if (a.count != b.count) return a.count > b.count;
        return a.word < b.word;
    };
    std::sort(above.begin(), above.end(), byCountThenWord);
    std::sort(tied.begin(), tied.end(), byCountThenWord);
    for (const Entry& entry : above) kept.push_back(entry.node);
    for (std::size_t i = 0; i < tied.size() && above.size() + i < keep; ++i) kept.push_back(tied[i].node);
}

}  // namespace

TrieNode<>* followKeys(TrieNode<>* from, std::span<const std::string* const> keys) {
    TrieNode<>* node = from;
    for (const std::string* key : keys) {
        node = node->findChild(*key);
        if (node == nullptr) return nullptr;
    }
    return node;
}

BackoffLanguageModel::BackoffLanguageModel(TrieNode<>* root, const std::vector<const LatinDictionary*>& dictionaries,
                                           std::span<const UniString> context, double backoff,
                                           std::span<const std::string> typed, std::size_t continuationLimit,
                                           bool reuseTotals)
    : dictionaries_(&dictionaries), backoff_(backoff) {
    struct Open {
        TrieNode<>* node;
        std::size_t depth;
        bool matches;  // the path so far begins like the typed graphemes
    };
    std::vector<Open> stack;
    std::vector<std::pair<double, TrieNode<>*>> found;
    LevelCache* cache = reuseTotals ? &threadLevelCache() : nullptr;
    if (cache != nullptr) cache->sync(trieChangeCount());
    // The bounds of a node below a separator cover every continuation count below it.
    const bool useBounds = cache != nullptr && continuationLimit > 0 && scoreBoundsTrusted(root);
    std::array<bool, 2> slots{};
    for (const LatinDictionary* dictionary : dictionaries) slots[scoreBoundSlot(dictionary->id)] = true;
    const auto boundOf = [&](const TrieNode<>* node) {
        double bound = 0;
        for (std::size_t slot = 0; slot < slots.size(); ++slot) {
            if (!slots[slot]) continue;
            if (node->scoreBounds[slot] == unknownScoreBound) return std::numeric_limits<double>::infinity();
            bound = std::max(bound, static_cast<double>(node->scoreBounds[slot]));
        }
        return bound;
    };
    // The `continuationLimit` largest counts found so far in the level, smallest first (a
    // min-heap). A later continuation whose count is below the smallest of them cannot be
    // among the kept ones (see keepMostFrequent), so a subtree whose bound is below it can be
    // left out without changing which continuations are kept, nor their order. One whose count
    // equals it may still be kept, by its text.
    std::vector<double> largest;
    std::string key;
    for (std::size_t length = context.size(); length >= 1; --length) {
        Level& level = levels_.emplace_back();
        found.clear();
        largest.clear();
        const auto words = context.subspan(context.size() - length, length);
        const CachedLevel* cached = nullptr;
        if (cache != nullptr) {
            LevelCache::makeKey(root, dictionaries, words, key);
            cached = cache->find(key);
        }
        if (cached != nullptr) {
            level.separators = cached->separators;
            level.totals = cached->totals;
            for (TrieNode<>* separator : level.separators) {
                if (continuationLimit == 0) break;
                // The same walk as below, entering only the branch of the typed prefix: the
                // continuations are found in the same order.
                stack.assign(1, {separator, 0, true});
                while (!stack.empty()) {
                    const Open top = stack.back();
                    stack.pop_back();
                    if (useBounds && largest.size() == continuationLimit && boundOf(top.node) < largest.front()) continue;
                    if (top.depth > 0 && top.depth >= typed.size() && !top.node->properties.empty()) {
                        double count = 0;
                        for (const LatinDictionary* dictionary : dictionaries) {
                            auto entry = top.node->properties.find(dictionary->id);
                            if (entry != top.node->properties.end() && entry->second.ngram != nullptr) {
                                count = std::max(count, static_cast<double>(entry->second.ngram->absoluteScore));
                            }
                        }
                        if (count > 0) {
                            found.emplace_back(count, top.node);
                            if (largest.size() < continuationLimit) {
                                largest.push_back(count);
                                std::push_heap(largest.begin(), largest.end(), std::greater<>());
                            } else if (count > largest.front()) {
                                std::pop_heap(largest.begin(), largest.end(), std::greater<>());
                                largest.back() = count;
                                std::push_heap(largest.begin(), largest.end(), std::greater<>());
                            }
                        }
                    }
                    for (const auto& child : top.node->children) {
                        if (isControlKey(child->key)) continue;
                        if (top.depth < typed.size() && !equalIgnoringCase(child->key, typed[top.depth])) continue;
                        stack.push_back({child.get(), top.depth + 1, true});
                    }
                }
            }
        } else {
            level.totals.assign(dictionaries.size(), 0.0);
            for (TrieNode<>* node : algorithms::ngrams::findNgramIgnoringCase(root, -1, words)) {
                TrieNode<>* separator = node->findChild(ngramSeparator);
                if (separator == nullptr) continue;
                level.separators.push_back(separator);
                // The continuations: the word paths below the separator, not crossing into
                // longer n-grams (another separator).
                stack.assign(1, {separator, 0, true});
                while (!stack.empty()) {
                    const Open top = stack.back();
                    stack.pop_back();
                    if (top.depth > 0 && !top.node->properties.empty()) {
                        double count = 0;
                        for (std::size_t d = 0; d < dictionaries.size(); ++d) {
                            auto entry = top.node->properties.find(dictionaries[d]->id);
                            if (entry != top.node->properties.end() && entry->second.ngram != nullptr) {
                                const auto score = static_cast<double>(entry->second.ngram->absoluteScore);
                                level.totals[d] += score;
                                count = std::max(count, score);
                            }
                        }
                        if (continuationLimit > 0 && top.matches && top.depth >= typed.size() && count > 0) {
                            found.emplace_back(count, top.node);
                        }
                    }
                    for (const auto& child : top.node->children) {
                        if (isControlKey(child->key)) continue;
                        const bool matches = top.matches && (top.depth >= typed.size() ||
                                                             equalIgnoringCase(child->key, typed[top.depth]));
                        stack.push_back({child.get(), top.depth + 1, matches});
                    }
                }
            }
            if (cache != nullptr) cache->store(key, level.separators, level.totals);
        }
        keepMostFrequent(found, continuationLimit, continuations_);
    }
}

std::string BackoffLanguageModel::continuationText(const TrieNode<>* node) {
    std::vector<const std::string*> keys;
    for (; node != nullptr && !isControlKey(node->key); node = node->parent) keys.push_back(&node->key);
    std::string text;
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) text += **it;
    return text;
}

std::size_t BackoffLanguageModel::knownLevels() const {
    std::size_t known = 0;
    for (const Level& level : levels_) {
        for (double total : level.totals) {
            if (total > 0) {
                ++known;
                break;
            }
        }
    }
    return known;
}

double BackoffLanguageModel::logProbability(std::span<const std::string* const> keys, double unigramFrequency) const {
    const auto& dictionaries = *dictionaries_;
    double skipped = 0;
    for (const Level& level : levels_) {
        double best = 0;
        for (std::size_t d = 0; d < dictionaries.size(); ++d) {
            if (!(level.totals[d] > 0)) continue;
            double count = 0;
            for (TrieNode<>* separator : level.separators) {
                TrieNode<>* node = followKeys(separator, keys);
                if (node == nullptr) continue;
                auto entry = node->properties.find(dictionaries[d]->id);
                if (entry != node->properties.end() && entry->second.ngram != nullptr) {
                    count += static_cast<double>(entry->second.ngram->absoluteScore);
                }
            }
            best = std::max(best, count / level.totals[d]);
        }
        if (best > 0) return std::log(best) + skipped * backoff_;
        skipped += 1;
    }
    return std::log(unigramFrequency) + skipped * backoff_;
}

}  // namespace zyn::nlp::ranking
