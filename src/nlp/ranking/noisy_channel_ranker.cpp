#include "nlp/ranking/noisy_channel_ranker.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "nlp/core/entry_properties.hpp"
#include "nlp/core/score_bounds.hpp"
#include "nlp/latin/running_text.hpp"
#include "nlp/latin/text_spell_check.hpp"
#include "nlp/prediction/fuzzy_search.hpp"
#include "nlp/prediction/merged_search.hpp"
#include "nlp/prediction/prediction_wrapper.hpp"
#include "nlp/ranking/candidate_search.hpp"
#include "nlp/ranking/case_folding.hpp"
#include "nlp/ranking/commit_policy.hpp"
#include "nlp/learning/word_trust.hpp"

namespace zyn::nlp::ranking {

using detail::equalIgnoringCase;

namespace {

constexpr double negativeInfinity = -std::numeric_limits<double>::infinity();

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

}  // namespace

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

storage::Position followText(const storage::View& view, const storage::Position& from, std::string_view text,
                             std::vector<const std::string*>& keys) {
    storage::Position node = from;
    std::size_t position = 0;
    storage::ChildCursor children;
    const DictionaryImage* const image = view.continuations() ? nullptr : view.image;
    while (position < text.size()) {
        storage::Position next;
        const std::string* nextKey = nullptr;
        const char first = text[position];
        // Whether `key` continues the text here, longer than the best key so far.
        const auto longer = [&](const std::string& key) {
            if (key.empty() || key[0] != first || isControlKey(key)) return false;
            return text.compare(position, key.size(), key) == 0 && (nextKey == nullptr || key.size() > nextKey->size());
        };
        if (image != nullptr && node.node == nullptr && node.inImage()) {
            // In the image alone the children are one group of nodes: their keys are read
            // directly, and only the chosen child's position is made.
            DictionaryImage::Node chosen = DictionaryImage::none;
            for (DictionaryImage::Node c = image->firstChild(node.image); c != DictionaryImage::none;
                 c = image->nextSibling(c)) {
                const std::string& key = image->key(c);
                if (!longer(key)) continue;
                chosen = c;
                nextKey = &key;
            }
            if (nextKey != nullptr) next = storage::childAt(view, node, chosen, *nextKey);
        } else {
            children.start(view, node);
            storage::Position child;
            while (children.next(view, node, child)) {
                const std::string& key = storage::keyOf(view, child);
                if (!longer(key)) continue;
                next = child;
                nextKey = &key;
            }
        }
        if (nextKey == nullptr) return storage::Position{};
        keys.push_back(nextKey);
        position += nextKey->size();
        node = next;
    }
    return node;
}

void collectOneEditWords(const storage::View& view, const storage::Position& root, std::span<const std::string> typed,
                         const std::vector<const LatinDictionary*>& dictionaries, std::vector<std::string>& texts) {
    const std::size_t n = typed.size();
    if (n == 0) return;
    // The positions the walk reached, each with the one it was reached from and its key, so
    // that a word's text is found by walking back (the root is entry 0).
    struct Reached {
        storage::Position position;
        std::size_t parent;
        const std::string* key;
    };
    struct Step {
        std::size_t reached;
        std::size_t typedUsed;  // typed graphemes accounted for on the way to the position
        bool edited;
    };
    std::vector<Reached> reached{{root, 0, nullptr}};
    std::vector<Step> open{{0, 0, false}};
    std::vector<std::pair<TrieNode<>*, DictionaryImage::Node>> emitted;
    std::vector<const std::string*> keys;
    std::vector<std::pair<storage::Position, const std::string*>> children;
    std::vector<std::pair<storage::Position, const std::string*>> grandchildren;
    // The children of a position; control keys (the n-gram separator) left out where
    // `skipControl`, as the walk's own steps never take one (a swap's second key is compared
    // with a typed grapheme, which a control key can only equal if it was typed).
    const auto childrenOf = [&](const storage::Position& parent, bool skipControl,
                                std::vector<std::pair<storage::Position, const std::string*>>& out) {
        out.clear();
        storage::ChildCursor cursor;
        cursor.start(view, parent);
        storage::Position child;
        while (cursor.next(view, parent, child)) {
            const std::string& key = storage::keyOf(view, child);
            if (!skipControl || !isControlKey(key)) out.push_back({child, &key});
        }
    };
    const auto isWord = [&](const storage::Position& p) {
        for (const LatinDictionary* dictionary : dictionaries) {
            if (storage::isImageDictionary(view, dictionary)) {
                if (storage::imageRecordAt(view, p).hasProperties) return true;
                continue;
            }
            if (p.node == nullptr) continue;
            auto entry = p.node->properties.find(dictionary->id);
            if (entry != p.node->properties.end() && entry->second.word != nullptr) return true;
        }
        return false;
    };
    const auto reach = [&](const storage::Position& p, std::size_t parent, const std::string* key) {
        reached.push_back({p, parent, key});
        return reached.size() - 1;
    };
    // Most steps of the walk follow a typed grapheme from a position that lies in the image
    // alone: of its children only those equal to the grapheme ignoring case are wanted. They
    // are found by key id, each id compared with each typed grapheme once per call, instead of
    // filling a cursor's position and comparing the key's text for every child.
    const DictionaryImage* const image = view.continuations() ? nullptr : view.image;
    const std::size_t keyCount = image != nullptr ? image->keys().size() : 0;
    std::vector<int8_t> idMatches(image != nullptr ? n * keyCount : 0, -1);  // -1: not compared yet
    const auto idMatchesTyped = [&](uint16_t id, std::size_t i) {
        if (id >= keyCount) return false;  // no key (see DictionaryImage::key)
        int8_t& known = idMatches[i * keyCount + id];
        if (known < 0) known = equalIgnoringCase(image->keys()[id], typed[i]) ? 1 : 0;
        return known == 1;
    };
    const auto inImageAlone = [&](const storage::Position& p) {
        return image != nullptr && p.node == nullptr && p.inImage();
    };
    // Calls `found` with each child of `parent` (in the image alone) equal to typed grapheme i
    // ignoring case; control keys left out where `skipControl`.
    const auto forImageChildrenMatching = [&](const storage::Position& parent, std::size_t i, bool skipControl,
                                              auto&& found) {
        for (DictionaryImage::Node c = image->firstChild(parent.image); c != DictionaryImage::none;
             c = image->nextSibling(c)) {
            if (!idMatchesTyped(image->keyId(c), i)) continue;
            const std::string& key = image->key(c);
            if (skipControl && isControlKey(key)) continue;
            found(storage::childAt(view, parent, c, key), &key);
        }
    };
    while (!open.empty()) {
        const Step step = open.back();
        open.pop_back();
        const storage::Position position = reached[step.reached].position;
        const std::pair<TrieNode<>*, DictionaryImage::Node> identity{position.node, position.image};
        if (step.typedUsed == n && step.reached != 0 && isWord(position) &&
            std::find(emitted.begin(), emitted.end(), identity) == emitted.end()) {
            emitted.push_back(identity);
            keys.clear();
            for (std::size_t r = step.reached; r != 0; r = reached[r].parent) keys.push_back(reached[r].key);
            std::string text;
            for (auto it = keys.rbegin(); it != keys.rend(); ++it) text += **it;
            if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(std::move(text));
        }
        const std::size_t i = step.typedUsed;
        // An edited path only goes on along the typed graphemes: none left, nothing to follow.
        if (step.edited && i >= n) continue;
        if (!step.edited && i < n) open.push_back({step.reached, i + 1, true});  // an extra typed grapheme
        if (step.edited && inImageAlone(position)) {
            forImageChildrenMatching(position, i, true, [&](const storage::Position& child, const std::string* childKey) {
                open.push_back({reach(child, step.reached, childKey), i + 1, true});
            });
            continue;
        }
        childrenOf(position, true, children);
        for (const auto& [child, key] : children) {
            const bool matches = i < n && equalIgnoringCase(*key, typed[i]);
            const bool needed = matches || !step.edited;
            if (!needed) continue;
            const std::size_t at = reach(child, step.reached, key);
            if (matches) open.push_back({at, i + 1, step.edited});
            if (step.edited) continue;
            if (i < n && !matches) open.push_back({at, i + 1, true});  // another key
            open.push_back({at, i, true});                              // a missing grapheme
            if (i + 1 < n && equalIgnoringCase(*key, typed[i + 1]) && !equalIgnoringCase(typed[i], typed[i + 1])) {
                // Two neighbours swapped.
                if (inImageAlone(child)) {
                    forImageChildrenMatching(child, i, false, [&](const storage::Position& grandchild,
                                                                  const std::string* grandchildKey) {
                        open.push_back({reach(grandchild, at, grandchildKey), i + 2, true});
                    });
                    continue;
                }
                childrenOf(child, false, grandchildren);
                for (const auto& [grandchild, grandchildKey] : grandchildren) {
                    if (equalIgnoringCase(*grandchildKey, typed[i])) {
                        open.push_back({reach(grandchild, at, grandchildKey), i + 2, true});
                    }
                }
            }
        }
    }
}

namespace {

// The shortcut expansions of the typed word: they pass through as the search gives them.
std::vector<const std::string*> typedExpansions(const UniString& typed, const RecursiveFuzzySearchParams& params,
                                                const storage::View& view, const storage::Position& rootPosition) {
    const bool withImage = view.image != nullptr;
    std::vector<const std::string*> expansions;
    if (!typed.empty() && withImage) {
        const storage::Position node = storage::follow(view, rootPosition, typed);
        for (const LatinDictionary* dictionary : params.dictionaries) {
            if (storage::isImageDictionary(view, dictionary)) {
                if (!node.inImage()) continue;
                if (const std::string* expansion = view.image->shortcutExpansion(node.image)) expansions.push_back(expansion);
                continue;
            }
            if (node.node == nullptr) continue;
            auto entry = node.node->properties.find(dictionary->id);
            if (entry != node.node->properties.end() && entry->second.shortcut != nullptr) {
                expansions.push_back(&entry->second.shortcut->expansion);
            }
        }
    } else if (!typed.empty()) {
        if (TrieNode<>* node = params.root->findOrNull(typed)) {
            for (const LatinDictionary* dictionary : params.dictionaries) {
                auto entry = node->properties.find(dictionary->id);
                if (entry != node->properties.end() && entry->second.shortcut != nullptr) {
                    expansions.push_back(&entry->second.shortcut->expansion);
                }
            }
        }
    }

    return expansions;
}

// The scored candidates to the caller: the commit policy, the strip's order, the posteriors
// and the auto-commit decision, whichever search proposed the candidates.
void present(std::vector<RankedCandidate>& scored, std::span<const std::string* const> expansions,
             const UniString& typed, bool completions, const RecursiveFuzzySearchParams& params,
             const RankingWeights& weights, std::size_t limit) {
    // --- The commit policy (commit_policy.hpp): the evidence of learned words and the typed
    // word kept as a choice, then below the strip's order and the auto-commit decision.
    // A typed word that running text accepts (a held word, even one the request's flags leave
    // out, a possessive or a compound of held words) is a known word: never replaced
    // automatically.
    CommitContext commit;
    commit.typed = typed;
    str::toStdString(typed, commit.typedText);
    commit.typedIsKnown = !typed.empty() && isRunningTextWord(params.root, params.images, params.trust, commit.typedText);
    commit.completions = completions;
    prepareCandidates(scored, commit, weights.commitPolicy ? &*weights.commitPolicy : nullptr, params.trust != nullptr);
    // ---

    // Best score first; equal scores by text, so that the order (and the posterior's sum
    // below, added up in this order) depends only on which candidates were scored, not on the
    // order in which the search and the dictionaries' storage gave them.
    std::sort(scored.begin(), scored.end(), [](const RankedCandidate& a, const RankedCandidate& b) {
        if (a.score != b.score) return a.score > b.score;
        return a.text < b.text;
    });
    double sum = 0;
    for (const RankedCandidate& s : scored) sum += std::exp(s.score - scored.front().score);

    for (const std::string* expansion : expansions) {
        TransientSuggestionCandidate candidate;
        candidate.text = *expansion;
        candidate.confidence = 1.0;
        candidate.isEligibleForAutoCommit = false;
        candidate.isEligibleForUserRemoval = true;
        params.results->insert(std::move(candidate), params.flags);
    }
    const bool firstCommits = !scored.empty() && isEligibleForAutoCommit(scored.front(), 1.0 / sum, commit, weights);
    const std::vector<std::size_t> order = stripOrder(scored, limit, firstCommits);
    for (std::size_t k = 0; k < order.size(); ++k) {
        const RankedCandidate& s = scored[order[k]];
        TransientSuggestionCandidate candidate;
        candidate.text = s.text;
        // In (0, 1]; the candidates of a request sum to at most 1 (the pool's share kept).
        candidate.confidence = std::exp(s.score - scored.front().score) / sum;
        candidate.isEligibleForAutoCommit = k == 0 && firstCommits;
        candidate.isEligibleForUserRemoval = true;
        candidate.isTypedWord = s.isTypedWord;
        params.results->insert(std::move(candidate), params.flags);
    }
}

// The candidates of the search the ranking sits on (the budget walk of the lookup weights, the
// words one edit away and the context's continuations), each scored by the model.
void rankFromPool(std::span<const UniString> words, const RecursiveFuzzySearchParams& params,
                  const RankingWeights& weights, std::size_t limit, std::size_t poolSize) {
    const UniString& typed = words.back();
    // The pool: the search's own candidates, more of them than the caller asked for.
    TransientSuggestionResults<TrieNode<>> pool;
    RecursiveFuzzySearchParams poolParams = params;
    poolParams.flags = SuggestionRequestFlags((params.flags.flags & ~0xFFu) | static_cast<uint32_t>(poolSize));
    poolParams.results = &pool;
    predictWordInternal(words, poolParams);

    // The storages: the trie alone, or the trie and the consulted base dictionary's image.
    const storage::View view = storage::viewOf(params.dictionaries);
    const bool withImage = view.image != nullptr;
    const storage::Position rootPosition = storage::rootPosition(params.root, view);

    std::vector<std::string> nearWords;
    if (withImage) {
        collectOneEditWords(view, rootPosition, typed, params.dictionaries, nearWords);
    } else {
        collectOneEditWords(params.root, typed, params.dictionaries, nearWords);
    }

    // The context: the words before the typed one that the request's n-gram level uses.
    const std::size_t highestOrder =
        std::max<std::size_t>(1, std::min<std::size_t>(params.flags.ngramLimit(), words.size()));
    const auto context = words.subspan(words.size() - highestOrder, highestOrder - 1);
    const BackoffLanguageModel model(params.root, view, params.dictionaries, context, weights.backoff, typed, poolSize,
                                     true);
    if (typed.empty() && model.continuations().size() < poolSize) {
        // The most frequent words: what the back-off model falls back to after a context that
        // has few or no continuations (not searched when the continuations fill the pool).
        RecursiveFuzzySearchState state(poolParams, EntryType::word(), typed);
        if (withImage) {
            nlp::detail::fuzzySearchWordsMerged(view, rootPosition, poolParams, state);
        } else {
            fuzzySearchRecursive<WordEntryProperties>(params.root, poolParams, state, 0);
        }
    }
    for (const std::string& text : model.continuations()) {
        if (std::find(nearWords.begin(), nearWords.end(), text) == nearWords.end()) nearWords.push_back(text);
    }
    TouchErrorModel errors(weights, params.proximityChecker);
    const bool completions = params.searchType == LatinFuzzySearchType::CorrectionsAndCompletions;

    const std::vector<const std::string*> expansions = typedExpansions(typed, params, view, rootPosition);

    // Pool texts first, then the near words the pool lacks.
    std::vector<const std::string*> texts;
    texts.reserve(pool.candidates.size() + nearWords.size());
    for (const auto& candidate : pool.candidates) texts.push_back(&candidate->text);
    for (const std::string& text : nearWords) {
        bool known = false;
        for (const auto& candidate : pool.candidates) known = known || candidate->text == text;
        if (!known) texts.push_back(&text);
    }
    std::vector<RankedCandidate> scored;
    scored.reserve(texts.size() + 1);
    std::vector<const std::string*> keys;
    for (const std::string* text : texts) {
        keys.clear();
        std::pair<WordEntryProperties, double> properties;
        if (withImage) {
            const storage::Position node = followText(view, rootPosition, *text, keys);
            if ((!node.inTrie() && !node.inImage()) || keys.empty()) continue;
            properties = storage::mergeWordAt(view, node, EntryType::word(), params.dictionaries);
        } else {
            TrieNode<>* node = followText(params.root, *text, keys);
            if (node == nullptr || node == params.root) continue;
            properties = nlp::detail::mergeWordProperties(node, EntryType::word(), params.dictionaries);
        }
        const auto& [merged, frequency] = properties;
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
        // The typed word in lower case: a capital the user typed is meant (a name, a sentence
        // start), so it is never committed in its place.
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
        RankedCandidate& ranked = scored.emplace_back();
        ranked.text = *text;
        ranked.score = score;
        ranked.errorLogProbability = error.logProbability;
        ranked.isCompletion = error.isCompletion;
        ranked.isTyped = isTyped;
        ranked.lowersTyped = lowersTyped;
        ranked.isUntrusted = params.trust != nullptr && params.trust->isUntrusted(*text);
    }

    present(scored, expansions, typed, completions, params, weights, limit);
}

// The candidates of the ranking's own search (candidate_search.hpp): the words the model ranks
// best, scored as they were found.
// `prefixOnly`: only the words that begin with the typed graphemes (see CandidateSearchRequest).
void rankFromSearch(std::span<const UniString> words, const RecursiveFuzzySearchParams& params,
                    const RankingWeights& weights, std::size_t limit, std::size_t poolSize, bool prefixOnly) {
    const UniString& typed = words.back();
    const storage::View view = storage::viewOf(params.dictionaries);
    const storage::Position rootPosition = storage::rootPosition(params.root, view);
    const bool completions = params.searchType == LatinFuzzySearchType::CorrectionsAndCompletions;
    // The context: the words before the typed one that the request's n-gram level uses. The
    // search walks its levels beside the words.
    const std::size_t highestOrder =
        std::max<std::size_t>(1, std::min<std::size_t>(params.flags.ngramLimit(), words.size()));
    const auto context = words.subspan(words.size() - highestOrder, highestOrder - 1);
    const BackoffLanguageModel model(params.root, view, params.dictionaries, context, weights.backoff, {}, 0, true);

    CandidateSearchRequest request;
    request.root = params.root;
    request.view = view;
    request.dictionaries = &params.dictionaries;
    request.weights = &weights;
    request.proximity = params.proximityChecker;
    request.model = &model;
    request.typed = typed;
    request.completions = completions;
    request.excludeTyped = params.searchType == LatinFuzzySearchType::CorrectionsOnly;
    request.flags = params.flags;
    request.prefixOnly = prefixOnly;
    // Without the key (a number completed by the search while the lookup gives every other
    // pool), nothing limits the search: below an exact prefix the subtree bounds end it early.
    if (weights.candidateSearch) {
        request.margin = weights.candidateSearch->margin;
        request.maxExpansions = static_cast<std::size_t>(weights.candidateSearch->maxExpansions);
    }
    std::vector<FoundCandidate> found;
    searchCandidates(request, poolSize, found);

    std::vector<RankedCandidate> scored;
    scored.reserve(found.size() + 1);
    for (FoundCandidate& f : found) {
        RankedCandidate& ranked = scored.emplace_back();
        ranked.text = std::move(f.text);
        ranked.score = f.score;
        ranked.errorLogProbability = f.errorLogProbability;
        ranked.isCompletion = f.isCompletion;
        ranked.isTyped = f.isTyped;
        ranked.lowersTyped = f.lowersTyped;
        ranked.isUntrusted = params.trust != nullptr && params.trust->isUntrusted(ranked.text);
    }
    const std::vector<const std::string*> expansions = typedExpansions(typed, params, view, rootPosition);
    present(scored, expansions, typed, completions, params, weights, limit);
}

}  // namespace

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
    // A number or a symbol is only completed; a spelling request gets no corrections for it.
    bool numberOrSymbols = false;
    if (weights.onlyCompleteNumbersAndSymbols && !typed.empty()) {
        std::string text;
        for (const std::string& grapheme : typed) text += grapheme;
        numberOrSymbols = classifyTextToken(text) != TextTokenKind::word;
    }
    if (numberOrSymbols && params.searchType == LatinFuzzySearchType::CorrectionsOnly) return;
    // The candidates whose posteriors are computed: more than the caller asked for.
    const std::size_t factor = static_cast<std::size_t>(std::max(weights.candidateFactor, 1));
    const std::size_t poolSize =
        std::clamp<std::size_t>(std::max<std::size_t>(limit * factor, weights.candidateMinimum), limit, 255);
    if (weights.candidateSearch || numberOrSymbols) {
        rankFromSearch(words, params, weights, limit, poolSize, numberOrSymbols);
    } else {
        rankFromPool(words, params, weights, limit, poolSize);
    }
}

}  // namespace zyn::nlp::ranking
