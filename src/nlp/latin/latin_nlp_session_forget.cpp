// Forgetting words: LatinNlpSession::forget and unforget.
//
// The user dictionary (id 0) loses the word's record and every n-gram through the word; a word
// that a base dictionary also holds is blocked instead, with a hidden user record at its node.
// The user dictionary's frequency tables are adjusted by exactly what is removed, without a
// recalculation: a recalculation would also apply the pending reductions of training to every
// other entry, which would change their scores now rather than at the next load.
#include <algorithm>
#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "nlp/core/algorithms.hpp"
#include "nlp/core/entry_properties.hpp"
#include "nlp/core/score_bounds.hpp"
#include "nlp/dictionary/dictionary_image.hpp"
#include "nlp/dictionary/score_arithmetic.hpp"
#include "nlp/latin/latin_nlp_session.hpp"
#include "nlp/latin/session_saves.hpp"
#include "nlp/storage/storage_view.hpp"

namespace zyn::nlp {

namespace {

constexpr signed char userId = 0;

using SpellingNodes = std::vector<const TrieNode<>*>;

// The spellings that forget and unforget treat as the word: the straight form first (the form
// that training stores when apostrophes are normalized), then the form with every apostrophe
// typographic, then the form as given when it mixes both; duplicates left out. Empty when the
// word has no clusters, more than maxWordClusters, or a control key among them (the n-gram
// separator, the start token): those name no word.
std::vector<UniString> spellingsOf(const std::string& word) {
    const std::string straight = LatinNlpSession::normalizeApostrophes(word);
    std::string typographic;
    for (char c : straight) {
        if (c == '\'') {
            typographic += "\xE2\x80\x99";
        } else {
            typographic += c;
        }
    }
    std::vector<UniString> spellings;
    const std::array<const std::string*, 3> texts{&straight, &typographic, &word};
    for (const std::string* text : texts) {
        UniString clusters;
        // Training learns no word over the length limit, so none is forgotten either.
        if (!str::toUniStringAtMost(*text, LatinNlpSession::maxWordClusters, clusters, "") || clusters.empty()) {
            return {};
        }
        for (const std::string& cluster : clusters) {
            if (isControlKey(cluster)) return {};
        }
        bool known = false;
        for (const UniString& spelling : spellings) known = known || spelling == clusters;
        if (!known) spellings.push_back(std::move(clusters));
    }
    return spellings;
}

// The words to act on for `word`: its apostrophe spellings when a dictionary holds one of them
// at its node below the root; otherwise the words that some dictionary holds and that one of
// the spellings reaches ignoring case, each cluster in lower or upper case (a suggestion shown
// in title case or in capitals names its entry so); otherwise the spellings, for n-grams that
// name a word no dictionary holds as a word.
// Mapped dictionaries (images) count as holders everywhere the trie's records do.
std::vector<UniString> wordsToForget(TrieNode<>* root, std::span<const DictionaryImage* const> images,
                                     const std::string& word) {
    const std::vector<UniString> spellings = spellingsOf(word);
    for (const UniString& spelling : spellings) {
        if (storage::heldAnywhere(root, images, spelling)) return spellings;
    }
    std::vector<UniString> variants;
    const auto add = [&](UniString clusters) {
        if (std::find(variants.begin(), variants.end(), clusters) == variants.end()) variants.push_back(std::move(clusters));
    };
    std::vector<UniString> found;
    for (const UniString& spelling : spellings) {
        for (const TrieNode<>* node : algorithms::words::findWordIgnoringCase(root, userId, spelling)) {
            if (!node->properties.empty()) add(algorithms::other::wordAt(node));
        }
        for (const DictionaryImage* image : images) {
            found.clear();
            storage::imageWordVariants(*image, spelling, found);
            for (UniString& clusters : found) add(std::move(clusters));
        }
    }
    return variants.empty() ? spellings : variants;
}

// The nodes that the words reach below `start` (null where a path is missing).
SpellingNodes nodesBelow(TrieNode<>* start, const std::vector<UniString>& spellings) {
    SpellingNodes nodes;
    nodes.reserve(spellings.size());
    for (const UniString& spelling : spellings) nodes.push_back(start->findOrNull(spelling));
    return nodes;
}

bool isOneOf(const SpellingNodes& nodes, const TrieNode<>* node) {
    for (const TrieNode<>* candidate : nodes) {
        if (candidate == node) return true;
    }
    return false;
}

bool isEmpty(const EntryProperties& record) { return !record.word && !record.ngram && !record.shortcut; }

// Whether a node below `node` (not `node` itself) holds a record of `id`. Iterative.
bool holdsRecordBelow(const TrieNode<>* node, signed char id) {
    std::vector<const TrieNode<>*> stack{node};
    while (!stack.empty()) {
        const TrieNode<>* top = stack.back();
        stack.pop_back();
        for (const auto& child : top->children) {
            if (child->properties.contains(id)) return true;
            stack.push_back(child.get());
        }
    }
    return false;
}

// Removes from the user dictionary every n-gram that holds one of the spellings as a word, at
// any position: below the root and below the n-gram separator of every node that holds a user
// record (those are the only places where user n-grams continue), a node that a spelling
// reaches from the level's start marks its record and everything below its separator as
// going. A record on the way to removed n-grams that held nothing of its own (an inner word of
// the removed n-grams only) goes too, so no record is left that nothing needs. The records of
// the spellings' own word nodes are left to the caller. Returns whether anything was removed.
// Walks the whole root level once and every user n-gram level, with explicit stacks.
bool removeNgramsThrough(LatinDictionary& user, const std::vector<UniString>& spellings) {
    TrieNode<>* const root = user.root.get();
    struct Level {
        // The node whose separator starts the level (null for the root level).
        TrieNode<>* owner;
        // The spellings' nodes below the level's start.
        SpellingNodes targets;
        // A word of an earlier level is forgotten: every record of this level goes.
        bool tainted;
        // The owner's record held nothing of its own when the level was entered.
        bool ownerEmpty;
        // Whether a user record of the level stays, and whether one was removed.
        bool kept;
        bool removed;
    };
    struct Frame {
        TrieNode<>* node;
        std::size_t next;
        int level;
        bool startsLevel;
    };
    // Every word of a user n-gram has a user record at its own node below the root (training
    // trains the words of its n-grams, a file's n-gram lines name its own words lines, and
    // forget removes the n-grams before such a record): without one the walk finds nothing.
    const SpellingNodes wordNodes = nodesBelow(root, spellings);
    bool held = false;
    for (const TrieNode<>* node : wordNodes) held = held || (node != nullptr && node->properties.contains(userId));
    if (!held) return false;

    std::vector<Level> levels{{nullptr, wordNodes, false, false, false, false}};
    std::vector<Frame> stack{{root, 0, 1, true}};
    bool removedAny = false;

    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.node->children.size()) {
            const bool startsLevel = frame.startsLevel;
            stack.pop_back();
            if (!startsLevel || levels.size() < 2) continue;
            const Level done = levels.back();
            levels.pop_back();
            Level& outer = levels.back();
            auto record = done.owner->properties.find(userId);
            if (record == done.owner->properties.end() || !done.ownerEmpty) continue;
            if (done.removed && !done.kept && isEmpty(record->second)) {
                done.owner->properties.erase(record);
                outer.removed = true;
            } else {
                outer.kept = true;
            }
            continue;
        }
        TrieNode<>* child = frame.node->children[frame.next++].get();
        const int level = frame.level;  // `frame` may dangle once the stack grows
        if (child->key == ngramSeparator) continue;  // entered below user records only
        stack.push_back({child, 0, level, false});
        auto record = child->properties.find(userId);
        if (record == child->properties.end()) continue;

        Level& current = levels.back();
        const bool isTarget = isOneOf(current.targets, child);
        const bool goes = current.tainted || isTarget;
        bool ownerEmpty = false;
        if (level >= 2 && goes) {
            if (record->second.ngram) {
                const EntryType type = EntryType::ngram(level);
                int64_t& sum = user.scoreSums[type];
                sum = detail::wrappingSub(sum, record->second.ngram->absoluteScore);
                user.entryCounts[type] -= 1;
            }
            child->properties.erase(record);
            current.removed = true;
            removedAny = true;
        } else if (isEmpty(record->second)) {
            // Decided when its continuations have been walked.
            ownerEmpty = true;
        } else {
            current.kept = true;
        }
        TrieNode<>* separator = child->findChild(ngramSeparator);
        if (separator == nullptr) {
            if (ownerEmpty) current.kept = true;  // as it was found: nothing below it changes
            continue;
        }
        const Level next{child, nodesBelow(separator, spellings), goes, ownerEmpty, false, false};
        levels.push_back(next);
        stack.push_back({separator, 0, level + 1, true});
    }
    return removedAny;
}

LatinDictionary& userDictionaryOf(LatinNlpSessionState& state, const char* call) {
    if (state.dictionaries.empty() || state.dictionaries[0] == nullptr) {
        throw std::runtime_error(std::string("Cannot ") + call + " a word: no user dictionary is loaded (slot 0)");
    }
    return *state.dictionaries[0];
}

// Whether a dictionary other than the user dictionary holds the word `spelling` whose node in
// the trie is `node` (null when the trie has none): a record of another id there, or a mapped
// dictionary's.
bool heldByAnotherDictionary(const TrieNode<>* node, std::span<const DictionaryImage* const> images,
                             const UniString& spelling) {
    if (node != nullptr) {
        for (const auto& [id, record] : node->properties) {
            if (id != userId) return true;
        }
    }
    for (const DictionaryImage* image : images) {
        if (storage::imageHolds(*image, spelling)) return true;
    }
    return false;
}

}  // namespace

LatinNlpSession::ForgetOutcome LatinNlpSession::forget(const std::string& word) {
    const WriteLock lock(*this);
    // The one score set below raises its bound.
    const LibraryScoreWrites libraryWrites;
    LatinDictionary& user = userDictionaryOf(state, "forget");
    TrieNode<>* const root = user.root.get();
    const std::vector<const DictionaryImage*> images = storage::imagesOf(state.dictionaries);
    const std::vector<UniString> spellings = wordsToForget(root, images, word);
    if (spellings.empty()) return ForgetOutcome::nothingToForget;

    bool removed = removeNgramsThrough(user, spellings);
    bool blocked = false;
    const EntryType wordType = EntryType::word();
    std::string spelled;
    for (const UniString& spelling : spellings) {
        TrieNode<>* node = root->findOrNull(spelling);
        // What was learned of its use goes with the word: a forgotten word learnt anew starts
        // without evidence, and a block is written as a plain line.
        str::toStdString(spelling, spelled);
        user.wordUsage.erase(spelled);
        if (heldByAnotherDictionary(node, images, spelling)) {
            // A word that only an image holds has no node in the trie yet: the block makes one.
            if (node == nullptr) {
                node = root;
                for (const std::string& cluster : spelling) node = node->findOrCreate(cluster);
            }
            // Blocked: a user record with the hidden flag. Its score is what the pending
            // reduction of training will take away, so that a save writes score 0 (and not
            // a negative one) and the next load keeps exactly 0.
            EntryProperties& record = node->properties[userId];
            int64_t& sum = user.scoreSums[wordType];
            if (record.word) {
                sum = detail::wrappingSub(sum, record.word->absoluteScore);
            } else {
                record.wordPropertiesOrCreate();
                user.entryCounts[wordType] += 1;
            }
            const int64_t score = std::max<int64_t>(0, detail::valueOrZero(user.pendingReductions, wordType));
            record.word->absoluteScore = score;
            record.word->isHidden = true;
            raiseScoreBound(node, userId, score);  // a request that allows hidden words offers it
            sum = detail::wrappingAdd(sum, score);
            blocked = true;
            continue;
        }
        if (node == nullptr || node->properties.empty()) continue;
        auto record = node->properties.find(userId);
        if (record == node->properties.end()) continue;
        if (record->second.word) {
            int64_t& sum = user.scoreSums[wordType];
            sum = detail::wrappingSub(sum, record->second.word->absoluteScore);
            user.entryCounts[wordType] -= 1;
            record->second.removeWordProperties();
        }
        // Everything below its separator is gone already; a shortcut keeps the record.
        if (!record->second.shortcut) node->properties.erase(record);
        removed = true;
    }
    const ForgetOutcome outcome =
        blocked ? ForgetOutcome::blocked : (removed ? ForgetOutcome::removed : ForgetOutcome::nothingToForget);
    if (outcome != ForgetOutcome::nothingToForget) {
        recordChange(&user, static_cast<int>(detail::SessionFiles::ChangeKind::forget), {word}, 0);
    }
    return outcome;
}

bool LatinNlpSession::unforget(const std::string& word) {
    const WriteLock lock(*this);
    LatinDictionary& user = userDictionaryOf(state, "unforget");
    TrieNode<>* const root = user.root.get();
    const std::vector<const DictionaryImage*> images = storage::imagesOf(state.dictionaries);
    const std::vector<UniString> spellings = wordsToForget(root, images, word);
    bool changed = false;
    const EntryType wordType = EntryType::word();
    for (const UniString& spelling : spellings) {
        TrieNode<>* node = root->findOrNull(spelling);
        if (node == nullptr) continue;
        auto record = node->properties.find(userId);
        if (record == node->properties.end() || !record->second.word || !record->second.word->isHidden) continue;
        WordEntryProperties& properties = *record->second.word;
        properties.isHidden = false;
        changed = true;
        // The record of a block that training has not raised since: the base dictionaries hold
        // the word, so without it the session is as before the block.
        const int64_t effective =
            detail::wrappingSub(properties.absoluteScore, detail::valueOrZero(user.pendingReductions, wordType));
        const bool onlyTheBlock = effective <= 0 && !properties.isPossiblyOffensive && !record->second.ngram &&
                                  !record->second.shortcut && heldByAnotherDictionary(node, images, spelling);
        if (!onlyTheBlock) continue;
        const TrieNode<>* separator = node->findChild(ngramSeparator);
        if (separator != nullptr && holdsRecordBelow(separator, userId)) continue;
        int64_t& sum = user.scoreSums[wordType];
        sum = detail::wrappingSub(sum, properties.absoluteScore);
        user.entryCounts[wordType] -= 1;
        node->properties.erase(record);
    }
    if (changed) recordChange(&user, static_cast<int>(detail::SessionFiles::ChangeKind::unforget), {word}, 0);
    return changed;
}

}  // namespace zyn::nlp
