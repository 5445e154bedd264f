#include "nlp/ranking/backoff_language_model.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>

#include "nlp/core/entry_properties.hpp"
#include "nlp/core/score_bounds.hpp"
#include "nlp/ranking/case_folding.hpp"

namespace zyn::nlp::ranking {

using detail::equalIgnoringCase;

namespace {

// The context starts and totals of one context level (see BackoffLanguageModel).
struct CachedLevel {
    std::vector<storage::ContextStart> starts;
    std::vector<double> totals;
};

// The context levels that BackoffLanguageModel found on this thread since the last change of
// any trie or dictionary (trieChangeCount): their totals depend on the records alone, not on
// the typed letters, so every keystroke of a word and every recurring context reuses them. At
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

    // The key of a level: the root, the image, the dictionaries' ids in order and the words,
    // each cluster with its length, so that no two levels share a key.
    static void makeKey(const TrieNode<>* root, const storage::View& view,
                        const std::vector<const LatinDictionary*>& dictionaries, std::span<const UniString> words,
                        std::string& key) {
        key.clear();
        const auto append = [&](const void* data, std::size_t size) { key.append(static_cast<const char*>(data), size); };
        append(&root, sizeof root);
        append(&view.image, sizeof view.image);
        const uint64_t serial = view.image != nullptr ? view.image->serial() : 0;
        append(&serial, sizeof serial);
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

    void store(const std::string& key, const std::vector<storage::ContextStart>& starts, const std::vector<double>& totals) {
        if (entries_.size() >= capacity) entries_.clear();
        entries_.insert_or_assign(key, CachedLevel{starts, totals});
    }

    // The image's share of a context's total: the sum of the continuation counts that the
    // context's table in the image holds. An image never changes, so these outlive every change
    // of the tries (which only makes their share be walked again): the first keystroke after a
    // word is committed walks the user dictionary's continuations only, not the base's
    // thousands after a sentence start.
    const double* findImageTotal(const DictionaryImage& image, uint32_t table) const {
        const auto it = imageTotals_.find({image.serial(), table});
        return it == imageTotals_.end() ? nullptr : &it->second;
    }
    void storeImageTotal(const DictionaryImage& image, uint32_t table, double total) {
        if (imageTotals_.size() >= capacity) imageTotals_.clear();
        imageTotals_.insert_or_assign({image.serial(), table}, total);
    }

  private:
    struct ImageTable {
        uint64_t serial;
        uint32_t table;
        bool operator==(const ImageTable&) const = default;
    };
    struct ImageTableHash {
        std::size_t operator()(const ImageTable& t) const noexcept {
            return std::hash<uint64_t>()(t.serial * 0x9E3779B97F4A7C15ull ^ t.table);
        }
    };
    uint64_t change_ = 0;
    std::unordered_map<std::string, CachedLevel> entries_;
    std::unordered_map<ImageTable, double, ImageTableHash> imageTotals_;
};

LevelCache& threadLevelCache() {
    thread_local LevelCache cache;
    return cache;
}

// A continuation found by a walk: its count and its keys, kept in a shared buffer.
struct Found {
    double count;
    std::size_t keysFrom;
    std::size_t keysCount;
};

std::string textOf(const Found& found, const std::vector<const std::string*>& keys) {
    std::string text;
    for (std::size_t k = 0; k < found.keysCount; ++k) text += *keys[found.keysFrom + k];
    return text;
}

// Appends to `kept` the words of the `limit` continuations of `found` with the largest counts,
// largest first; among equal counts the smaller word byte by byte comes first and is kept
// first. Ties are broken by the word, not by where the walk met the continuation, so the same
// continuations are kept under any standard library and any order of the storage's children.
// Words are built only for the continuations kept and for those tied at the least kept count.
void keepMostFrequent(std::vector<Found>& found, const std::vector<const std::string*>& keys, std::size_t limit,
                      std::vector<std::string>& kept) {
    const std::size_t keep = std::min(found.size(), limit);
    if (keep == 0) return;
    const auto byCount = [](const Found& a, const Found& b) { return a.count > b.count; };
    std::nth_element(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(keep - 1), found.end(), byCount);
    const double least = found[keep - 1].count;
    struct Entry {
        double count;
        std::string word;
    };
    std::vector<Entry> above;
    std::vector<Entry> tied;
    for (const Found& entry : found) {
        if (entry.count > least) {
            above.push_back({entry.count, textOf(entry, keys)});
        } else if (entry.count == least) {
            tied.push_back({entry.count, textOf(entry, keys)});
        }
    }
    const auto byCountThenWord = [](const Entry& a, const Entry& b) {
        if (a.count != b.count) return a.count > b.count;
        return a.word < b.word;
    };
    std::sort(above.begin(), above.end(), byCountThenWord);
    std::sort(tied.begin(), tied.end(), byCountThenWord);
    for (Entry& entry : above) kept.push_back(std::move(entry.word));
    for (std::size_t i = 0; i < tied.size() && above.size() + i < keep; ++i) kept.push_back(std::move(tied[i].word));
}

// The largest score bound of the listed dictionaries' records at and below a position of a
// continuation walk (infinity when one is unknown).
double boundAt(const storage::View& view, const storage::Position& position,
               const std::vector<const LatinDictionary*>& dictionaries) {
    double bound = 0;
    for (const LatinDictionary* dictionary : dictionaries) {
        uint64_t value = 0;
        if (storage::isImageDictionary(view, dictionary)) {
            value = storage::imageScoreBound(view, position);
        } else if (position.node != nullptr) {
            const uint32_t trieBound = position.node->scoreBounds[scoreBoundSlot(dictionary->id)];
            value = trieBound == unknownScoreBound ? std::numeric_limits<uint64_t>::max() : trieBound;
        }
        if (value == std::numeric_limits<uint64_t>::max()) return std::numeric_limits<double>::infinity();
        bound = std::max(bound, static_cast<double>(value));
    }
    return bound;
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

BackoffLanguageModel::BackoffLanguageModel(TrieNode<>* root, const storage::View& wordView,
                                           const std::vector<const LatinDictionary*>& dictionaries,
                                           std::span<const UniString> context, double backoff,
                                           std::span<const std::string> typed, std::size_t continuationLimit,
                                           bool reuseTotals)
    : wordView_(wordView), dictionaries_(&dictionaries), backoff_(backoff) {
    wordView_.table = {};
    struct Frame {
        storage::Position position;
        storage::ChildCursor children;
        std::size_t depth;
        bool matches;  // the path so far begins like the typed graphemes
    };
    std::vector<Frame> stack;
    std::vector<Found> found;
    // The keys of the walk's path, then those of each continuation found.
    std::vector<const std::string*> path;
    std::vector<const std::string*> foundKeys;
    LevelCache* cache = reuseTotals ? &threadLevelCache() : nullptr;
    if (cache != nullptr) cache->sync(trieChangeCount());
    // The bounds of a position below a context cover every continuation count below it.
    const bool useBounds = cache != nullptr && continuationLimit > 0 && scoreBoundsTrusted(root);
    // The `continuationLimit` largest counts found so far in the level, smallest first (a
    // min-heap). A later continuation whose count is below the smallest of them cannot be
    // among the kept ones (see keepMostFrequent), so a subtree whose bound is below it can be
    // left out without changing which continuations are kept, nor their order. One whose count
    // equals it may still be kept, by its word.
    std::vector<double> largest;
    std::string key;

    // Walks the continuations of one context start. `full`: every continuation, adding each
    // one's counts to `totals`; otherwise only the branch of the typed prefix, with bounds.
    const auto walk = [&](const storage::ContextStart& start, bool full, std::vector<double>& totals) {
        const storage::View view = start.viewFor(wordView_);
        stack.clear();
        path.clear();
        stack.push_back({start.startFor(view), {}, 0, true});
        stack.back().children.start(view, stack.back().position);
        while (!stack.empty()) {
            Frame& top = stack.back();
            storage::Position child;
            if (!top.children.next(view, top.position, child)) {
                stack.pop_back();
                if (!path.empty()) path.pop_back();
                continue;
            }
            const std::string& childKey = storage::keyOf(view, child);
            // The word paths below the context, not crossing into longer n-grams.
            if (isControlKey(childKey)) continue;
            const std::size_t depth = top.depth;
            bool matches = top.matches;
            if (depth < typed.size() && matches && !equalIgnoringCase(childKey, typed[depth])) {
                if (!full) continue;
                matches = false;
            }
            if (!full && useBounds && largest.size() == continuationLimit &&
                boundAt(view, child, dictionaries) < largest.front()) {
                continue;
            }
            path.push_back(&childKey);
            stack.push_back({child, {}, depth + 1, matches});
            Frame& entered = stack.back();
            entered.children.start(view, entered.position);
            if (!storage::holdsAnyRecord(view, child)) continue;
            double count = 0;
            for (std::size_t d = 0; d < dictionaries.size(); ++d) {
                const auto score = static_cast<double>(storage::ngramScoreAt(view, child, dictionaries[d]));
                if (full) totals[d] += score;
                count = std::max(count, score);
            }
            if (full || continuationLimit == 0 || !matches || depth + 1 < typed.size() || !(count > 0)) continue;
            found.push_back({count, foundKeys.size(), path.size()});
            foundKeys.insert(foundKeys.end(), path.begin(), path.end());
            if (largest.size() < continuationLimit) {
                largest.push_back(count);
                std::push_heap(largest.begin(), largest.end(), std::greater<>());
            } else if (count > largest.front()) {
                std::pop_heap(largest.begin(), largest.end(), std::greater<>());
                largest.back() = count;
                std::push_heap(largest.begin(), largest.end(), std::greater<>());
            }
        }
    };

    // Adds the continuation counts of one context start to `totals`. With the cache, the image's
    // share is walked once per image and table (see LevelCache::findImageTotal) and the trie's
    // share on its own. Each dictionary's total is a sum of whole counts from one storage, the
    // same counts the walk over both storages adds, so it is the same number (exactly, while
    // the sum stays below 2^53).
    std::vector<double> imageShare;
    const auto addTotals = [&](const storage::ContextStart& start, std::vector<double>& totals) {
        const storage::View view = start.viewFor(wordView_);
        const DictionaryImage* image = view.image;
        if (cache == nullptr || image == nullptr) {
            walk(start, true, totals);
            return;
        }
        if (start.separator != nullptr) walk(storage::ContextStart{start.separator, {}}, true, totals);
        std::size_t imageIndex = dictionaries.size();
        for (std::size_t d = 0; d < dictionaries.size(); ++d) {
            if (storage::isImageDictionary(view, dictionaries[d])) imageIndex = d;
        }
        if (imageIndex == dictionaries.size()) return;  // no listed dictionary reads the image
        const uint32_t table = image->tableOffset(start.table);
        const double* known = cache->findImageTotal(*image, table);
        if (known == nullptr) {
            // From the table itself where the image can tell (a sum of whole counts below 2^53
            // is the walk's to the bit), else by the walk over the image alone.
            double share;
            const std::optional<uint64_t> fromTable = image->tableShare(start.table);
            if (fromTable && *fromTable < (uint64_t{1} << 53)) {
                share = static_cast<double>(*fromTable);
            } else {
                imageShare.assign(dictionaries.size(), 0.0);
                walk(storage::ContextStart{nullptr, start.table}, true, imageShare);
                share = imageShare[imageIndex];
            }
            cache->storeImageTotal(*image, table, share);
            known = cache->findImageTotal(*image, table);
        }
        totals[imageIndex] += *known;
    };

    for (std::size_t length = context.size(); length >= 1; --length) {
        Level& level = levels_.emplace_back();
        found.clear();
        foundKeys.clear();
        largest.clear();
        const auto words = context.subspan(context.size() - length, length);
        const CachedLevel* cached = nullptr;
        if (cache != nullptr) {
            LevelCache::makeKey(root, wordView_, dictionaries, words, key);
            cached = cache->find(key);
        }
        if (cached != nullptr) {
            level.starts = cached->starts;
            level.totals = cached->totals;
            if (continuationLimit > 0) {
                for (const storage::ContextStart& start : level.starts) walk(start, false, level.totals);
            }
        } else {
            level.totals.assign(dictionaries.size(), 0.0);
            storage::findContexts(root, wordView_, words, level.starts);
            for (const storage::ContextStart& start : level.starts) addTotals(start, level.totals);
            if (continuationLimit > 0) {
                for (const storage::ContextStart& start : level.starts) walk(start, false, level.totals);
            }
            if (cache != nullptr) cache->store(key, level.starts, level.totals);
        }
        keepMostFrequent(found, foundKeys, continuationLimit, continuations_);
    }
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
    std::vector<double> counts;
    for (const Level& level : levels_) {
        counts.assign(dictionaries.size(), 0.0);
        bool any = false;
        for (double total : level.totals) any = any || total > 0;
        if (any) {
            for (const storage::ContextStart& start : level.starts) {
                const storage::View view = start.viewFor(wordView_);
                storage::Position node = start.startFor(view);
                for (const std::string* k : keys) {
                    node = storage::childWithKey(view, node, *k);
                    if (!node.inTrie() && !node.inImage()) break;
                }
                if (!node.inTrie() && !node.inImage()) continue;
                for (std::size_t d = 0; d < dictionaries.size(); ++d) {
                    counts[d] += static_cast<double>(storage::ngramScoreAt(view, node, dictionaries[d]));
                }
            }
        }
        double best = 0;
        for (std::size_t d = 0; d < dictionaries.size(); ++d) {
            if (!(level.totals[d] > 0)) continue;
            best = std::max(best, counts[d] / level.totals[d]);
        }
        if (best > 0) return std::log(best) + skipped * backoff_;
        skipped += 1;
    }
    return std::log(unigramFrequency) + skipped * backoff_;
}

}  // namespace zyn::nlp::ranking
