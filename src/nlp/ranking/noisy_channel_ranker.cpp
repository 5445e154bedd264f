#include "nlp/ranking/noisy_channel_ranker.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>

#include "nlp/core/entry_properties.hpp"
#include "nlp/core/ngrams.hpp"
#include "nlp/core/score_bounds.hpp"
#include "nlp/latin/running_text.hpp"
#include "nlp/prediction/fuzzy_search.hpp"
#include "nlp/prediction/prediction_wrapper.hpp"

namespace zyn::nlp::ranking {

namespace {

constexpr double negativeInfinity = -std::numeric_limits<double>::infinity();

// str::lowercase of texts that need the case map, remembered per thread: the walks compare the
// same few keys (accented letters, symbols) over and over. The lowercase mapping is that of
// the root locale, a function of the text alone once this thread's case map is open, which a
// probe checks before anything is remembered (a thread that cannot open it maps nothing, and
// remembers nothing). Two-byte UTF-8 sequences (most accented letters) are remembered in a
// table indexed by their bytes, other texts in a hash map of at most `capacity` entries.
class LowercaseMemo {
  public:
    static constexpr std::size_t capacity = 4096;

    // The lowercase form of `text`: a view into the memo or into `buffer`.
    std::string_view lowered(const std::string& text, std::string& buffer) {
        if (!probed_) {
            std::string probe = "\u00C4";
            str::lowercase(probe);
            usable_ = probe == "\u00E4";
            probed_ = true;
        }
        if (!usable_) return mapped(text, buffer);
        const auto b0 = static_cast<unsigned char>(text.size() == 2 ? text[0] : 0);
        const auto b1 = static_cast<unsigned char>(text.size() == 2 ? text[1] : 0);
        if ((b0 & 0xE0) == 0xC0 && (b1 & 0xC0) == 0x80) {
            Short& entry = pairs_[((b0 & 0x1Fu) << 6) | (b1 & 0x3Fu)];
            if (entry.size == Short::unknown) {
                const std::string_view lower = mapped(text, buffer);
                if (lower.size() > sizeof entry.bytes) return lower;
                std::copy(lower.begin(), lower.end(), entry.bytes);
                entry.size = static_cast<unsigned char>(lower.size());
            }
            return {entry.bytes, entry.size};
        }
        const auto it = others_.find(text);
        if (it != others_.end()) return it->second;
        const std::string_view lower = mapped(text, buffer);
        if (others_.size() < capacity) return others_.emplace(text, std::string(lower)).first->second;
        return lower;
    }

  private:
    struct Short {
        static constexpr unsigned char unknown = 0xFF;
        unsigned char size = unknown;
        char bytes[7] = {};
    };

    static std::string_view mapped(const std::string& text, std::string& buffer) {
        buffer = text;
        str::lowercase(buffer);
        return buffer;
    }

    bool probed_ = false;
    bool usable_ = false;
    std::array<Short, 2048> pairs_{};
    std::unordered_map<std::string, std::string> others_;
};

LowercaseMemo& threadLowercaseMemo() {
    thread_local LowercaseMemo memo;
    return memo;
}

bool isAsciiWithoutNul(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0 || byte >= 0x80) return false;
    }
    return true;
}

// str::lowercase of `text` as a view: into `single` for one ASCII byte, into `buffer` for other
// ASCII (both mapped byte by byte, as str::lowercase maps ASCII without NUL), else the memo's.
std::string_view loweredView(const std::string& text, char& single, std::string& buffer, LowercaseMemo& memo) {
    if (text.size() == 1 && static_cast<unsigned char>(text[0]) < 0x80 && text[0] != 0) {
        single = text[0] >= 'A' && text[0] <= 'Z' ? static_cast<char>(text[0] - 'A' + 'a') : text[0];
        return {&single, 1};
    }
    if (isAsciiWithoutNul(text)) {
        buffer = text;
        for (char& c : buffer) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return buffer;
    }
    return memo.lowered(text, buffer);
}

// equalIgnoringCase for texts other than two single ASCII bytes.
[[gnu::noinline]] bool equalIgnoringCaseMapped(const std::string& a, const std::string& b) {
    LowercaseMemo& memo = threadLowercaseMemo();
    char singleA = 0;
    char singleB = 0;
    std::string bufferA;
    std::string bufferB;
    const std::string_view la = loweredView(a, singleA, bufferA, memo);
    const std::string_view lb = loweredView(b, singleB, bufferB, memo);
    return la == lb;
}

// Equal ignoring case: the texts' str::lowercase forms are equal (ASCII letters folded
// directly). Inline for the walks' common case, two single ASCII bytes.
inline bool equalIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() == 1 && b.size() == 1) {
        const auto x = static_cast<unsigned char>(a[0]);
        const auto y = static_cast<unsigned char>(b[0]);
        if (x < 0x80 && y < 0x80) return x == y || ((x | 0x20) == (y | 0x20) && (x | 0x20) >= 'a' && (x | 0x20) <= 'z');
    }
    return equalIgnoringCaseMapped(a, b);
}

bool isVowel(const std::string& grapheme) {
    if (grapheme.size() != 1) return false;
    switch (grapheme[0] | 0x20) {
        case 'a': case 'e': case 'i': case 'o': case 'u': return true;
        default: return false;
    }
}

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

// Asks for the first cache line of each child (its key) ahead of a scan of the children.
inline void prefetchChildren(const TrieNode<>& node) {
#if defined(__GNUC__)
    for (const auto& child : node.children) __builtin_prefetch(child.get());
#else
    (void)node;
#endif
}

// One byte per key for the scans of collectOneEditWords: a control key is foldSkip, a key of
// one printable ASCII byte that byte with letters in lower case (two such keys are equal
// ignoring case exactly when their bytes are), any other key foldCompare.
constexpr uint8_t foldSkip = 0;
constexpr uint8_t foldCompare = 0xFF;

uint8_t foldedKey(const std::string& key) {
    if (isControlKey(key)) return foldSkip;
    if (key.size() != 1 || static_cast<unsigned char>(key[0]) >= 0x80) return foldCompare;
    const auto byte = static_cast<unsigned char>(key[0]);
    const auto lower = static_cast<unsigned char>(byte | 0x20);
    return lower >= 'a' && lower <= 'z' ? lower : byte;
}

// The folded keys of the child lists of the nodes near the root (depth below keptDepth), side
// by side: the one-edit walk scans the child lists of the first levels for every typed word
// (each first grapheme substituted or missing) and reads one byte per child here instead of
// a node. Nodes are numbered by levels: the root is slot 0, the children of slot s are the
// slots from firstChild_[s] on. Kept while no trie changed (trieChangeCount), one trie per
// thread.
class NearChildKeys {
  public:
    static constexpr std::size_t noSlot = static_cast<std::size_t>(-1);
    static constexpr std::size_t keptDepth = 2;

    void sync(const TrieNode<>* root, uint64_t change) {
        if (root == root_ && change == change_) return;
        root_ = root;
        change_ = change;
        starts_.clear();
        firstChild_.clear();
        keys_.clear();
        std::vector<const TrieNode<>*> level{root};
        std::vector<const TrieNode<>*> next;
        std::size_t slots = 1;  // slots numbered so far
        for (std::size_t depth = 0; depth < keptDepth && !level.empty(); ++depth) {
            next.clear();
            for (const TrieNode<>* node : level) {
                starts_.push_back(keys_.size());
                firstChild_.push_back(depth + 1 < keptDepth ? slots : noSlot);
                slots += node->children.size();
                for (const auto& child : node->children) {
                    keys_.push_back(foldedKey(child->key));
                    next.push_back(child.get());
                }
            }
            level.swap(next);
        }
        starts_.push_back(keys_.size());
    }

    // The folded keys of the children of `slot`; empty when the slot is not kept or does not
    // hold `count` keys.
    std::span<const uint8_t> keysOf(std::size_t slot, std::size_t count) const {
        if (slot == noSlot || slot + 1 >= starts_.size() || starts_[slot + 1] - starts_[slot] != count || count == 0) {
            return {};
        }
        return {keys_.data() + starts_[slot], count};
    }

    // The slot of child k of `slot`, or noSlot.
    std::size_t childSlot(std::size_t slot, std::size_t k) const {
        if (slot == noSlot || slot >= firstChild_.size() || firstChild_[slot] == noSlot) return noSlot;
        return firstChild_[slot] + k;
    }

  private:
    const TrieNode<>* root_ = nullptr;
    uint64_t change_ = 0;
    std::vector<std::size_t> starts_;
    std::vector<std::size_t> firstChild_;
    std::vector<uint8_t> keys_;
};

[[gnu::noinline]] NearChildKeys* threadNearChildKeys() {
    thread_local NearChildKeys keys;
    return &keys;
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

TouchErrorModel::TouchErrorModel(const RankingWeights& weights, const KeyProximityChecker* proximity)
    : weights_(&weights), proximity_(proximity) {}

bool TouchErrorModel::listed(const std::vector<std::string>* neighbours, const std::string& typed) {
    if (neighbours == nullptr) return false;
    for (const std::string& neighbour : *neighbours) {
        if (neighbour == typed) return true;
    }
    return false;
}


double TouchErrorModel::substitution(const std::string& typed, const std::string& intended,
                                     const std::vector<std::string>* intendedNeighbours) const {
    if (typed == intended) return 0.0;
    if (equalIgnoringCase(typed, intended)) {
        std::string lower = intended;
        str::lowercase(lower);
        return lower == typed ? weights_->caseLowered : weights_->caseRaised;
    }
    if (listed(intendedNeighbours, typed)) return weights_->substituteNeighbour;
    if (isVowel(typed) && isVowel(intended)) return weights_->substituteVowel;
    return weights_->substituteOther;
}

// Row i of the matrix is typed grapheme i, column j candidate grapheme j; cell (i, j) is the
// best log-probability of typing the first i graphemes when the first j were meant.
ErrorScore TouchErrorModel::score(std::span<const std::string> typed, std::span<const std::string* const> candidate,
                                  bool allowCompletion) {
    const RankingWeights& w = *weights_;
    const std::size_t n = typed.size();
    const std::size_t m = candidate.size();
    const std::size_t width = m + 1;
    matrix_.assign((n + 1) * width, negativeInfinity);
    // The neighbours of each candidate grapheme (when the map is enabled), looked up once
    // instead of in every cell.
    neighbours_.assign(m, nullptr);
    if (proximity_ != nullptr && proximity_->enabled) {
        for (std::size_t j = 0; j < m; ++j) neighbours_[j] = proximity_->neighboursOf(*candidate[j]);
    }
    const auto at = [&](std::size_t i, std::size_t j) -> double& { return matrix_[i * width + j]; };
    // An extra typed grapheme i, after candidate grapheme j (j = 0: before the first).
    const auto insertion = [&](std::size_t i, std::size_t j) {
        const std::string& t = typed[i - 1];
        double best = w.insertOther;
        if ((i >= 2 && typed[i - 2] == t) || (j >= 1 && *candidate[j - 1] == t)) best = std::max(best, w.insertDoubled);
        if ((j >= 1 && listed(neighbours_[j - 1], t)) || (j < m && listed(neighbours_[j], t))) {
            best = std::max(best, w.insertNeighbour);
        }
        if (isVowel(t)) best = std::max(best, w.insertVowel);
        return best;
    };
    // Candidate grapheme j not typed.
    const auto deletion = [&](std::size_t j) {
        const std::string& c = *candidate[j - 1];
        if (c == "'" || c == "\u2019") return w.deleteApostrophe;
        double best = w.deleteLetter;
        if ((j >= 2 && *candidate[j - 2] == c) || (j < m && *candidate[j] == c)) best = std::max(best, w.deleteDoubled);
        if (isVowel(c)) best = std::max(best, w.deleteVowel);
        return best;
    };

    at(0, 0) = 0.0;
    for (std::size_t j = 1; j <= m; ++j) at(0, j) = at(0, j - 1) + deletion(j);
    for (std::size_t i = 1; i <= n; ++i) {
        at(i, 0) = at(i - 1, 0) + insertion(i, 0);
        for (std::size_t j = 1; j <= m; ++j) {
            double best = at(i - 1, j - 1) + substitution(typed[i - 1], *candidate[j - 1], neighbours_[j - 1]);
            best = std::max(best, at(i - 1, j) + insertion(i, j));
            best = std::max(best, at(i, j - 1) + deletion(j));
            if (i >= 2 && j >= 2 && typed[i - 1] == *candidate[j - 2] && typed[i - 2] == *candidate[j - 1] &&
                typed[i - 1] != typed[i - 2]) {
                best = std::max(best, at(i - 2, j - 2) + w.transpose);
            }
            at(i, j) = best;
        }
    }

    ErrorScore result{at(n, m), false};
    if (allowCompletion && n > 0) {
        for (std::size_t j = 1; j < m; ++j) {
            const double completion =
                at(n, j) + w.completionBase + w.completionPerLetter * static_cast<double>(m - j);
            if (completion > result.logProbability) result = {completion, true};
        }
    }
    return result;
}

TrieNode<>* followKeys(TrieNode<>* from, std::span<const std::string* const> keys) {
    TrieNode<>* node = from;
    for (const std::string* key : keys) {
        node = node->findChild(*key);
        if (node == nullptr) return nullptr;
    }
    return node;
}

TrieNode<>* followText(TrieNode<>* from, std::string_view text, std::vector<const std::string*>& keys) {
    TrieNode<>* node = from;
    std::size_t position = 0;
    while (position < text.size()) {
        TrieNode<>* next = nullptr;
        const char first = text[position];
        for (const auto& child : node->children) {
            const std::string& key = child->key;
            // The first byte tells most keys apart without a comparison call.
            if (key.empty() || key[0] != first || isControlKey(key)) continue;
            if (text.compare(position, key.size(), key) == 0 && (next == nullptr || key.size() > next->key.size())) {
                next = child.get();
            }
        }
        if (next == nullptr) return nullptr;
        keys.push_back(&next->key);
        position += next->key.size();
        node = next;
    }
    return node;
}

void collectOneEditWords(TrieNode<>* root, std::span<const std::string> typed,
                         const std::vector<const LatinDictionary*>& dictionaries, std::vector<std::string>& texts) {
    const std::size_t n = typed.size();
    if (n == 0) return;
    struct Step {
        TrieNode<>* node;
        std::size_t typedUsed;  // typed graphemes accounted for on the way to the node
        bool edited;
        std::size_t slot;  // of NearChildKeys, or NearChildKeys::noSlot
    };
    NearChildKeys* const nearKeys = threadNearChildKeys();
    nearKeys->sync(root, trieChangeCount());
    // The typed graphemes folded like the keys, or 0 where only the full comparison tells.
    std::vector<uint8_t> typedFolded(n);
    for (std::size_t j = 0; j < n; ++j) {
        const std::string& t = typed[j];
        const bool plain = t.size() == 1 && static_cast<unsigned char>(t[0]) >= 0x20 && static_cast<unsigned char>(t[0]) < 0x80;
        typedFolded[j] = plain ? foldedKey(t) : 0;
    }
    // equalIgnoringCase(node.key, typed[j]) for a node whose key folds to `folded`.
    const auto keyMatches = [&](uint8_t folded, const TrieNode<>& node, std::size_t j) {
        if (folded != foldCompare && folded != foldSkip && typedFolded[j] != 0) return folded == typedFolded[j];
        return equalIgnoringCase(node.key, typed[j]);
    };
    std::vector<Step> open{{root, 0, false, 0}};
    std::vector<const TrieNode<>*> emitted;
    std::vector<const std::string*> keys;
    const auto isWord = [&](const TrieNode<>* node) {
        for (const LatinDictionary* dictionary : dictionaries) {
            auto entry = node->properties.find(dictionary->id);
            if (entry != node->properties.end() && entry->second.word != nullptr) return true;
        }
        return false;
    };
    while (!open.empty()) {
        const Step step = open.back();
        open.pop_back();
        if (step.typedUsed == n && step.node != root && isWord(step.node) &&
            std::find(emitted.begin(), emitted.end(), step.node) == emitted.end()) {
            emitted.push_back(step.node);
            keys.clear();
            for (const TrieNode<>* node = step.node; node != root && node != nullptr; node = node->parent) {
                keys.push_back(&node->key);
            }
            std::string text;
            for (auto it = keys.rbegin(); it != keys.rend(); ++it) text += **it;
            if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(std::move(text));
        }
        const std::size_t i = step.typedUsed;
        // An edited path only goes on along the typed graphemes: none left, nothing to follow.
        if (step.edited && i >= n) continue;
        if (!step.edited && i < n) open.push_back({step.node, i + 1, true, step.slot});  // an extra typed grapheme
        const auto& children = step.node->children;
        const std::span<const uint8_t> folded = nearKeys->keysOf(step.slot, children.size());
        // The walk waits on each child's key; asking for all of them first overlaps the waits.
        if (folded.empty()) prefetchChildren(*step.node);
        for (std::size_t k = 0; k < children.size(); ++k) {
            const uint8_t key = folded.empty() ? foldedKey(children[k]->key) : folded[k];
            if (key == foldSkip) continue;  // a control key
            TrieNode<>* child = children[k].get();
            const std::size_t slot = nearKeys->childSlot(step.slot, k);
            const bool matches = i < n && keyMatches(key, *child, i);
            if (matches) open.push_back({child, i + 1, step.edited, slot});
            if (step.edited) continue;
            if (i < n && !matches) open.push_back({child, i + 1, true, slot});  // another key
            open.push_back({child, i, true, slot});                              // a missing grapheme
            if (i + 1 < n && keyMatches(key, *child, i + 1) && !equalIgnoringCase(typed[i], typed[i + 1])) {
                const auto& grandchildren = child->children;  // two neighbours swapped
                const std::span<const uint8_t> below = nearKeys->keysOf(slot, grandchildren.size());
                for (std::size_t g = 0; g < grandchildren.size(); ++g) {
                    TrieNode<>* grandchild = grandchildren[g].get();
                    const uint8_t grandchildKey = below.empty() ? foldCompare : below[g];
                    if (keyMatches(grandchildKey, *grandchild, i)) {
                        open.push_back({grandchild, i + 2, true, nearKeys->childSlot(slot, g)});
                    }
                }
            }
        }
    }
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

void rankPredictions(std::span<const UniString> words, const RecursiveFuzzySearchParams& params,
                     const RankingWeights& weights) {
    if (words.empty()) return;
    const UniString& typed = words.back();
    const std::size_t limit = params.flags.suggestionLimit();
    if (typed.size() > maxRankedLength || params.root == nullptr) {
        predictWordInternal(words, params);
        return;
    }
    if (limit == 0) return;

    // The pool: the search's own candidates, more of them than the caller asked for.
    const std::size_t factor = static_cast<std::size_t>(std::max(weights.candidateFactor, 1));
    const std::size_t poolSize =
        std::clamp<std::size_t>(std::max<std::size_t>(limit * factor, weights.candidateMinimum), limit, 255);
    TransientSuggestionResults<TrieNode<>> pool;
    RecursiveFuzzySearchParams poolParams = params;
    poolParams.flags = SuggestionRequestFlags((params.flags.flags & ~0xFFu) | static_cast<uint32_t>(poolSize));
    poolParams.results = &pool;
    predictWordInternal(words, poolParams);

    std::vector<std::string> nearWords;
    collectOneEditWords(params.root, typed, params.dictionaries, nearWords);

    // The context: the words before the typed one that the request's n-gram level uses.
    const std::size_t highestOrder =
        std::max<std::size_t>(1, std::min<std::size_t>(params.flags.ngramLimit(), words.size()));
    const auto context = words.subspan(words.size() - highestOrder, highestOrder - 1);
    const BackoffLanguageModel model(params.root, params.dictionaries, context, weights.backoff, typed, poolSize, true);
    if (typed.empty() && model.continuations().size() < poolSize) {
        // The most frequent words: what the back-off model falls back to after a context that
        // has few or no continuations (not searched when the continuations fill the pool).
        RecursiveFuzzySearchState state(poolParams, EntryType::word(), typed);
        fuzzySearchRecursive<WordEntryProperties>(params.root, poolParams, state, 0);
    }
    for (TrieNode<>* node : model.continuations()) {
        std::string text = BackoffLanguageModel::continuationText(node);
        if (std::find(nearWords.begin(), nearWords.end(), text) == nearWords.end()) nearWords.push_back(std::move(text));
    }
    TouchErrorModel errors(weights, params.proximityChecker);
    const bool completions = params.searchType == LatinFuzzySearchType::CorrectionsAndCompletions;

    // Shortcut expansions of the typed word pass through as the search gives them.
    std::vector<const std::string*> expansions;
    if (!typed.empty()) {
        if (TrieNode<>* node = params.root->findOrNull(typed)) {
            for (const LatinDictionary* dictionary : params.dictionaries) {
                auto entry = node->properties.find(dictionary->id);
                if (entry != node->properties.end() && entry->second.shortcut != nullptr) {
                    expansions.push_back(&entry->second.shortcut->expansion);
                }
            }
        }
    }

    struct Scored {
        const std::string* text;
        double score;
        // Not to be committed automatically (see below).
        bool isCompletion;
    };
    // Pool texts first, then the near words the pool lacks.
    std::vector<const std::string*> texts;
    texts.reserve(pool.candidates.size() + nearWords.size());
    for (const auto& candidate : pool.candidates) texts.push_back(&candidate->text);
    for (const std::string& text : nearWords) {
        bool known = false;
        for (const auto& candidate : pool.candidates) known = known || candidate->text == text;
        if (!known) texts.push_back(&text);
    }
    std::vector<Scored> scored;
    scored.reserve(texts.size());
    std::vector<const std::string*> keys;
    for (const std::string* text : texts) {
        keys.clear();
        TrieNode<>* node = followText(params.root, *text, keys);
        if (node == nullptr || node == params.root) continue;
        const auto [merged, frequency] = detail::mergeWordProperties(node, EntryType::word(), params.dictionaries);
        if (!(frequency > 0)) continue;
        if (merged.isPossiblyOffensive && !params.flags.allowOffensive()) continue;
        if (merged.isHidden && !params.flags.allowHidden()) continue;
        ErrorScore error;
        if (!typed.empty()) error = errors.score(typed, keys, completions);
        double score = error.logProbability + weights.lmWeight * model.logProbability(keys, frequency);
        const bool isTyped = keys.size() == typed.size() &&
                             std::equal(keys.begin(), keys.end(), typed.begin(),
                                        [](const std::string* key, const std::string& t) { return *key == t; });
        if (isTyped) score += weights.typedWordBonus;
        if (std::isnan(score) || score == negativeInfinity) continue;
        // Never committed in place of the typed word: a completion, the typed word itself, and
        // the typed word in lower case (a capital the user typed is meant: a name, a
        // sentence start).
        bool lowersTyped = false;
        if (!isTyped && keys.size() == typed.size()) {
            lowersTyped = true;
            for (std::size_t k = 0; k < keys.size() && lowersTyped; ++k) {
                if (*keys[k] == typed[k]) continue;
                std::string lower = typed[k];
                str::lowercase(lower);
                lowersTyped = lower == *keys[k];
            }
        }
        scored.push_back({text, score, error.isCompletion || isTyped || lowersTyped});
    }

    // Best score first; equal scores by text, so that the order (and the posterior's sum
    // below, added up in this order) depends only on which candidates were scored, not on the
    // order in which the search and the dictionaries' storage gave them.
    std::sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) {
        if (a.score != b.score) return a.score > b.score;
        return *a.text < *b.text;
    });
    double sum = 0;
    for (const Scored& s : scored) sum += std::exp(s.score - scored.front().score);

    for (const std::string* expansion : expansions) {
        TransientSuggestionCandidate candidate;
        candidate.text = *expansion;
        candidate.confidence = 1.0;
        candidate.isEligibleForAutoCommit = false;
        candidate.isEligibleForUserRemoval = true;
        params.results->insert(std::move(candidate), params.flags);
    }
    // A typed word that running text accepts (a held word, even one the request's flags leave
    // out, a possessive or a compound of held words) is never replaced automatically.
    std::string typedText;
    str::toStdString(typed, typedText);
    const bool typedIsWord = !typed.empty() && isRunningTextWord(params.root, typedText);
    for (std::size_t i = 0; i < scored.size() && i < limit; ++i) {
        const Scored& s = scored[i];
        TransientSuggestionCandidate candidate;
        candidate.text = *s.text;
        // In (0, 1]; the candidates of a request sum to at most 1 (the pool's share kept).
        candidate.confidence = std::exp(s.score - scored.front().score) / sum;
        candidate.isEligibleForAutoCommit =
            i == 0 && !typed.empty() && !typedIsWord && !s.isCompletion && candidate.confidence >= weights.autoCommitPosterior;
        candidate.isEligibleForUserRemoval = true;
        params.results->insert(std::move(candidate), params.flags);
    }
}

}  // namespace zyn::nlp::ranking
