// Writing the Latin dictionary's content sections: one walk of the trie per section, word ids
// assigned while the words are written and used by the n-gram lines.
#include <charconv>
#include <ostream>
#include <string_view>
#include <unordered_map>

#include "nlp/core/algorithms.hpp"
#include "nlp/core/score_bounds.hpp"
#include "nlp/dictionary/latin_dictionary.hpp"
#include "nlp/dictionary/latin_sections.hpp"
#include "nlp/dictionary/score_arithmetic.hpp"
#include "nlp/dictionary/text_fields.hpp"

namespace zyn::nlp {

namespace {

// forEachWord and forEachShortcut of this dictionary, leaving out the subtrees that hold no
// record of it by the trie's score bounds (see forEachRecordAboveSeparators): the same nodes
// in the same order, so a small user dictionary is written without walking the base ones.
template <class Action>
void forEachWordOf(TrieNode<>* root, signed char id, const Action& action) {
    forEachRecordAboveSeparators(root, id, [&](std::span<const std::string> word, TrieNode<>* node, EntryProperties& record) {
        if (record.word) action(word, node, record.word.get());
    });
}

template <class Action>
void forEachShortcutOf(TrieNode<>* root, signed char id, const Action& action) {
    forEachRecordAboveSeparators(root, id, [&](std::span<const std::string> word, TrieNode<>* node, EntryProperties& record) {
        if (record.shortcut) action(word, node, record.shortcut.get());
    });
}

// A word of one cluster of one byte of code 0 to 31: written as its negated code.
bool isControlWord(std::span<const std::string> word) { return word.size() == 1 && isControlKey(word[0]); }

int controlWordId(std::span<const std::string> word) { return -static_cast<int>(static_cast<unsigned char>(word[0][0])); }

// The id of the last save for the word ending at `node` in dictionary `id`, -1 without one.
int wordIdOfNode(const TrieNode<>* node, signed char id) {
    auto record = node->properties.find(id);
    if (record != node->properties.end() && record->second.word) return record->second.word->wordId;
    return -1;
}

// Word ids by clusters, remembered during one walk of the writer.
class WordIdMemo {
  public:
    template <class Compute>
    int lookup(std::span<const std::string> word, const Compute& compute) {
        makeKey(word);
        auto found = ids_.find(key_);
        if (found != ids_.end()) return found->second;
        const int wordId = compute();
        ids_.emplace(key_, wordId);
        return wordId;
    }

    void remember(std::span<const std::string> word, int wordId) {
        makeKey(word);
        ids_.emplace(key_, wordId);
    }

  private:
    void makeKey(std::span<const std::string> word) {
        key_.clear();
        for (const std::string& cluster : word) {
            // Length-prefixed, so that different cluster lists never share a key.
            const auto length = static_cast<uint64_t>(cluster.size());
            key_.append(reinterpret_cast<const char*>(&length), sizeof(length));
            key_ += cluster;
        }
    }

    std::string key_;
    std::unordered_map<std::string, int> ids_;
};

// Output of the writer: lines are gathered in a block that goes to the stream whenever it
// grows past a threshold, and at the end. Whatever was gathered also reaches the stream when
// a section's writing throws, so a failed save leaves the lines written so far.
class BlockWriter {
  public:
    explicit BlockWriter(std::ostream& stream) : stream_(stream) { block_.reserve(threshold + 4096); }
    ~BlockWriter() {
        try {
            flush();
        } catch (...) {  // a throwing stream during unwinding: the stream's state tells
        }
    }
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    void text(std::string_view part) {
        block_.append(part);
    }
    void character(char c) { block_.push_back(c); }
    void number(int64_t value) {
        char digits[24];
        auto result = std::to_chars(digits, digits + sizeof(digits), value);
        block_.append(digits, result.ptr);
    }
    // Called at each line end: hands the block over once it is large.
    void endLine() {
        block_.push_back('\n');
        if (block_.size() >= threshold) flush();
    }
    void flush() {
        if (block_.empty()) return;
        stream_.write(block_.data(), static_cast<std::streamsize>(block_.size()));
        block_.clear();
    }

  private:
    static constexpr std::size_t threshold = 1 << 16;
    std::ostream& stream_;
    std::string block_;
};

}  // namespace

void LatinDictionary::serializeContent(std::ostream& stream) {
    serializeWords(stream);
    serializeNgrams(stream);
    serializeShortcuts(stream);
}

void LatinDictionary::serializeWords(std::ostream& stream) {
    BlockWriter out(stream);
    out.character('\n');
    out.text(detail::wordsSection);
    out.endLine();
    const int64_t reduction = detail::valueOrZero(pendingReductions, EntryType::word());
    int32_t counter = 1;
    std::string text;
    std::string escaped;
    forEachWordOf(root.get(), id,
                  [&](std::span<const std::string> word, TrieNode<>*, WordEntryProperties* properties) {
                      str::toStdString(word, text);
                      // A word that a plain line would change on reading (a leading "#" or "[",
                      // leading whitespace, a tab) goes into an escaped line.
                      if (detail::isPlainLeadingField(text)) {
                          out.text(text);
                      } else {
                          escaped.assign(detail::escapedLineMarker);
                          detail::appendEscaped(text, escaped);
                          out.text(escaped);
                      }
                      out.character('\t');
                      out.number(detail::wrappingSub(properties->absoluteScore, reduction));
                      // Learned words carry their usage after the flags (field 3 then possibly
                      // empty): fields and a flag letter that readers without them ignore.
                      const WordUsage* usage = nullptr;
                      if (!wordUsage.empty()) {
                          auto found = wordUsage.find(text);
                          if (found != wordUsage.end()) usage = &found->second;
                      }
                      if (properties->isPossiblyOffensive || properties->isHidden || usage != nullptr) {
                          out.character('\t');
                          if (properties->isPossiblyOffensive) out.character('p');
                          if (properties->isHidden) out.character('h');
                      }
                      if (usage != nullptr) {
                          if (usage->chosen) out.character('c');
                          out.character('\t');
                          out.text(usage_days::format(usage->lastDay));
                          out.character('\t');
                          out.number(usage->uses);
                          out.character('\t');
                          out.number(usage->days);
                      }
                      out.endLine();
                      properties->wordId = counter++;
                  });
}

void LatinDictionary::serializeNgrams(std::ostream& stream) {
    {
        BlockWriter out(stream);
        out.character('\n');
        out.text(detail::ngramsSection);
        out.endLine();
    }
    std::vector<int> ids;
    serializeNgrams(stream, ids, 1, root.get());
}

// The n-gram lines below `node`, whose words start at n-gram level `level`; `ids` holds the
// word ids of the levels before. Walks word paths depth-first as TrieNode::forEach does, and
// after each node that holds a record descends into its separator child (the next level)
// before the node's own children, so that every n-gram line is directly followed by its
// continuations. The walk keeps its own stack: neither trie depth nor n-gram length recurses.
void LatinDictionary::serializeNgrams(std::ostream& stream, std::vector<int>& ids, int level, TrieNode<>* node) {
    if (level < 1 || node == nullptr) return;
    BlockWriter out(stream);

    struct Frame {
        const TrieNode<>* node;
        std::size_t next;
        int level;
        // Clusters of the current word between the level's start node and `node`.
        std::size_t depth;
        // Whether one of the ids of the levels before is 0 or more.
        bool anyValidBefore;
        // Whether every word of the levels before has an id that a reader maps back to it.
        bool allWritableBefore;
    };
    bool anyValid = false;
    for (int i = 0; i + 1 < level && static_cast<std::size_t>(i) < ids.size(); ++i) anyValid = anyValid || ids[i] >= 0;

    // The current word of each level, from `level` on; entries are overwritten, not freed.
    std::vector<std::vector<std::string>> words(1);
    std::vector<Frame> stack;
    stack.push_back({node, 0, level, 0, anyValid, true});
    TrieNode<>* const top = root.get();
    const bool startsAtRoot = node == top;
    // Words of later levels are looked up from the root once each; the trie does not change
    // during the walk, so the answer stays valid. Once a section has looked up many words, the
    // ids of every node on a word path from the root are gathered, in one walk that costs far
    // less than searching each further word from the root; a section with few n-grams (a large
    // user dictionary that trained one sentence) looks its words up one by one instead of
    // gathering a million ids for them.
    // Nodes without a record of this dictionary are left out by the score bounds: their ids
    // are -1, which the lookup then finds the same way.
    WordIdMemo knownIds;
    constexpr std::size_t lookupsBeforeGathering = 4096;
    std::size_t lookups = 0;
    bool gathered = !(startsAtRoot && level == 1);
    const auto gatherIfWorthIt = [&] {
        if (gathered || ++lookups < lookupsBeforeGathering) return;
        gathered = true;
        forEachRecordAboveSeparators(top, id, [&](std::span<const std::string> word, TrieNode<>* wordNode, EntryProperties&) {
            knownIds.remember(word, isControlWord(word) ? controlWordId(word) : wordIdOfNode(wordNode, id));
        });
    };
    // Subtrees without a record of this dictionary (above their separators) hold nothing the
    // walk writes or descends from.
    const bool pruned = scoreBoundsTrusted(top);
    const std::size_t slot = scoreBoundSlot(id);

    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.node->children.size()) {
            stack.pop_back();
            continue;
        }
        TrieNode<>* child = frame.node->children[frame.next++].get();
        if (child->key == ngramSeparator) continue;
        if (pruned && child->scoreBounds[slot] == 0 && !isControlKey(child->key)) continue;
        const Frame current = frame;  // the push below may move the frame

        std::vector<std::string>& word = words[static_cast<std::size_t>(current.level - level)];
        if (word.size() <= current.depth) word.resize(current.depth + 1);
        word[current.depth] = child->key;
        stack.push_back({child, 0, current.level, current.depth + 1, current.anyValidBefore, current.allWritableBefore});
        // Only a node with a record of this dictionary ends one of its words, n-grams or inner
        // n-gram words (the loader and insertNgram give every inner word node one): nodes of
        // other dictionaries alone neither get a word id nor have their continuations walked.
        auto record = child->properties.find(id);
        if (record == child->properties.end()) continue;

        const std::span<const std::string> clusters(word.data(), current.depth + 1);
        int wordId;
        if (current.level == level && startsAtRoot) {
            // The word's path starts at the root: its node is the child itself.
            wordId = isControlWord(clusters) ? controlWordId(clusters) : wordIdOfNode(child, id);
        } else {
            // getWordId, except that a word without a path from the root (a word that only an
            // n-gram line named, such as -32 for the space) has no id instead of throwing:
            // nothing makes a save fail, and such an n-gram is simply not written.
            gatherIfWorthIt();
            wordId = knownIds.lookup(clusters, [&] {
                if (isControlWord(clusters)) return controlWordId(clusters);
                const TrieNode<>* found = top->findOrNull(clusters);
                return found == nullptr ? -1 : wordIdOfNode(found, id);
            });
        }
        ids.resize(static_cast<std::size_t>(current.level));
        ids[static_cast<std::size_t>(current.level) - 1] = wordId;
        // A word that this dictionary holds no word for has no id a reader could map back to
        // it (-1 would come back as the control word 0x01): its n-grams are not written.
        const bool writable = current.allWritableBefore && !(wordId == -1 && !isControlWord(clusters));

        if (current.level >= 2 && record->second.ngram && writable &&
            (current.anyValidBefore || wordId >= 0)) {
            for (int i = 0; i < current.level; ++i) {
                if (i != 0) out.character(',');
                out.number(ids[static_cast<std::size_t>(i)]);
            }
            out.character('\t');
            const int64_t reduction = detail::valueOrZero(pendingReductions, EntryType::ngram(current.level));
            out.number(detail::wrappingSub(record->second.ngram->absoluteScore, reduction));
            out.endLine();
        }

        if (TrieNode<>* separator = child->findChild(ngramSeparator)) {
            const auto nextIndex = static_cast<std::size_t>(current.level + 1 - level);
            if (words.size() <= nextIndex) words.resize(nextIndex + 1);
            stack.push_back({separator, 0, current.level + 1, 0, current.anyValidBefore || wordId >= 0, writable});
        }
    }
}

void LatinDictionary::serializeShortcuts(std::ostream& stream) {
    BlockWriter out(stream);
    out.character('\n');
    out.text(detail::shortcutsSection);
    out.endLine();
    std::string text;
    std::string escaped;
    forEachShortcutOf(root.get(), id,
                  [&](std::span<const std::string> word, TrieNode<>*, ShortcutEntryProperties* shortcut) {
                      str::toStdString(word, text);
                      if (detail::isPlainLeadingField(text) && detail::isPlainTrailingField(shortcut->expansion)) {
                          out.text(text);
                          out.character('\t');
                          out.text(shortcut->expansion);
                      } else {
                          // An empty expansion, one ending in whitespace or holding a tab, or a
                          // text a plain line cannot start with: both fields escaped.
                          escaped.assign(detail::escapedLineMarker);
                          detail::appendEscaped(text, escaped);
                          escaped += '\t';
                          detail::appendEscaped(shortcut->expansion, escaped);
                          out.text(escaped);
                      }
                      out.endLine();
                  });
}

int LatinDictionary::getWordId(std::span<const std::string> word) const {
    if (isControlWord(word)) return controlWordId(word);
    const TrieNode<>* node = root.get();
    for (const std::string& cluster : word) node = node->find(cluster);
    return wordIdOfNode(node, id);
}

}  // namespace zyn::nlp
