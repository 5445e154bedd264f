// The deep check of a dictionary image: everything that opening leaves to the accessors'
// bounds checks, so that an image that passes is one that a build could have written (up to
// the order of its n-gram tables in the tables section, which the format leaves free).
//
// Each walk visits every node and every table at most once, whatever the image holds: the
// word trie is walked in the order its layout prescribes (a node out of place is an error, not
// a second visit), and a table reached twice is an error.
#include <algorithm>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

#include "nlp/dictionary/dictionary_image.hpp"
#include "nlp/dictionary/image_layout.hpp"
#include "nlp/dictionary/score_arithmetic.hpp"

namespace zyn::nlp {

namespace layout = image::layout;

namespace {

// A node with a bit outside this set is rejected, so a new node flag must be added here before
// images may carry it.
constexpr uint8_t knownNodeFlags = image::nodeRecord | image::nodeWord | image::nodeOffensive | image::nodeHidden |
                                   image::nodeShortcut | image::nodeContinuations | image::nodeHasChildren |
                                   image::nodeLastSibling;

// The per-type sums and counts that the content gives, built up as the walks go.
struct Tally {
    // A type gets a key only when add sees it, and the final comparison is of whole maps, so an
    // image that lists a type with a count of 0 does not match.
    std::map<EntryType, int64_t> sums;
    std::map<EntryType, int64_t> counts;
    // The sum goes through wrappingAdd because a plain signed addition that overflows is
    // undefined, and sums taken from a file can be that large. The [] lookups start a new type at
    // 0.
    void add(EntryType type, int64_t score) {
        int64_t& sum = sums[type];
        sum = detail::wrappingAdd(sum, score);
        counts[type] += 1;
    }
};

}  // namespace

// Throws std::runtime_error at the first mismatch and returns nothing when all checks pass. The
// order of the passes matters: the layout walk fills parent and proves the key ids in range, which
// isControlWord and the later passes use unchecked, and the table walk fills named for the bounds
// pass. The image must hold at least its root, since node 0 is read without a check.
void verifyDictionaryImage(const DictionaryImage& image) {
    using Node = DictionaryImage::Node;
    // Both paths throw, and the code after each call counts on that: an index that failed its
    // check is not used afterwards.
    const auto bad = [&image](std::string_view what) {
        if (image.path_.empty()) throw std::runtime_error(fmt::format("Not a valid dictionary image: {}", what));
        throw std::runtime_error(fmt::format("Not a valid dictionary image '{}': {}", image.path_.string(), what));
    };
    const uint32_t nodeCount = image.nodeCount_;
    const image::RawNode* const nodes = image.nodes_;

    // --- The layout: groups where the depth-first order puts them, each node once ---
    std::vector<Node> parent(nodeCount, DictionaryImage::none);
    std::vector<bool> keyUsed(image.keys_.size(), false);
    {
        // The first node not yet given to a group. The root is node 0, so its children have to
        // start at 1.
        Node next = 1;
        std::vector<Node> stack{DictionaryImage::root};
        std::vector<Node> group;
        while (!stack.empty()) {
            const Node node = stack.back();
            stack.pop_back();
            // Tested before the children flag, so a childless node too must point to where its
            // children would begin. If the root's children are 1 and 2, next becomes 3; when node
            // 1 is childless, node 2 must also have firstChild 3.
            if (nodes[node].firstChild != next) bad(fmt::format("node {} is not laid out in depth-first groups", node));
            if ((nodes[node].flags & image::nodeHasChildren) == 0) continue;
            group.clear();
            // The group's length is not stored: it ends at the node flagged as last sibling. The
            // range check comes before any read of the child, so a missing flag ends in an error
            // and not in a read past the nodes.
            for (Node child = next;; ++child) {
                if (child >= nodeCount) bad(fmt::format("the children of node {} run past the last node", node));
                const uint16_t keyId = nodes[child].keyId;
                if (keyId >= image.keys_.size()) bad(fmt::format("node {} has the key id {}, past the key table", child, keyId));
                // Equal bounds may stand side by side: 7, 7, 3 passes, while 3, 7 fails.
                if (!group.empty() && nodes[group.back()].bound < nodes[child].bound) {
                    bad(fmt::format("the children of node {} are not ordered by their bounds", node));
                }
                // Siblings are ordered by bound, not by key, so equal keys need not be neighbours
                // and each earlier sibling has to be compared. The cost grows with the square of
                // the group's size.
                for (const Node sibling : group) {
                    if (nodes[sibling].keyId == keyId) bad(fmt::format("two children of node {} have one key", node));
                }
                keyUsed[keyId] = true;
                parent[child] = node;
                group.push_back(child);
                if ((nodes[child].flags & image::nodeLastSibling) != 0) break;
            }
            // The group cannot be empty here, because the loop above either adds a child or
            // throws.
            next = group.back() + 1;
            // Pushed last to first, so the first child is popped next and its whole subtree is
            // laid out before the second child's children.
            for (auto child = group.rbegin(); child != group.rend(); ++child) stack.push_back(*child);
        }
        // A child at or past nodeCount was rejected above, so next is at most nodeCount and the
        // subtraction cannot wrap.
        if (next != nodeCount) bad(fmt::format("{} nodes lie outside the word trie", nodeCount - next));
        for (std::size_t id = 0; id < keyUsed.size(); ++id) {
            if (!keyUsed[id]) bad(fmt::format("key {} belongs to no node", id));
        }
    }
    // Needs the finished parent table. A control key deeper in the trie does not count: only a
    // child of the root is a control word.
    const auto isControlWord = [&](Node node) {
        if (parent[node] != DictionaryImage::root) return false;
        return isControlKey(image.keys_[nodes[node].keyId]);
    };

    // --- Node flags, scores, shortcuts, contexts ---
    Tally tally;
    uint64_t words = 0;
    {
        const image::RawNode& root = nodes[0];
        // The root is alone in its group, so it must be flagged as last sibling; apart from that
        // it may only say that it has children.
        if ((root.flags & ~(image::nodeHasChildren | image::nodeLastSibling)) != 0 ||
            (root.flags & image::nodeLastSibling) == 0) {
            bad("the root node holds a record or has wrong flags");
        }
    }
    // These three are cursors into lists sorted by node. Each moves on only when the loop reaches
    // the node it points at, so the lists are matched in one pass without searching.
    std::size_t largeNodes = 0;
    std::size_t shortcutIndex = 0;
    std::size_t contextIndex = 0;
    for (Node node = 1; node < nodeCount; ++node) {
        const uint8_t flags = nodes[node].flags;
        const bool record = (flags & image::nodeRecord) != 0;
        const bool word = (flags & image::nodeWord) != 0;
        if ((flags & ~knownNodeFlags) != 0) bad(fmt::format("node {} has unknown flags", node));
        if (word && !record) bad(fmt::format("node {} holds a word without a record", node));
        if ((flags & (image::nodeOffensive | image::nodeHidden)) != 0 && !word) {
            bad(fmt::format("node {} has word flags without a word", node));
        }
        if ((flags & (image::nodeShortcut | image::nodeContinuations)) != 0 && !record) {
            bad(fmt::format("node {} has a shortcut or continuations without a record", node));
        }
        // A record needs a reason to exist: a word, a shortcut or continuations.
        if (record && !word && (flags & (image::nodeShortcut | image::nodeContinuations)) == 0) {
            bad(fmt::format("node {} holds an empty record that begins no n-gram", node));
        }
        if ((flags & image::nodeContinuations) != 0 && !word && !isControlWord(node)) {
            bad(fmt::format("n-grams begin with node {}, which is neither a word nor a control character", node));
        }
        const uint32_t score = nodes[node].score;
        if (!word && score != 0) bad(fmt::format("node {} has a score but no word", node));
        if (word) {
            ++words;
            int64_t value = score;
            // scoreOverflow is a marker, and the real score is the next unused item of the large
            // score list. A list that is out of order or skips a node fails here.
            if (score == image::scoreOverflow) {
                if (largeNodes >= image.largeNodeScores_.size() || image.largeNodeScores_[largeNodes].first != node) {
                    bad(fmt::format("the large score of node {} is missing", node));
                }
                value = image.largeNodeScores_[largeNodes++].second;
                // A score equal to scoreOverflow belongs in the list as well, since the node's
                // field could not tell it from the marker; hence < and not <=.
                if (value < static_cast<int64_t>(image::scoreOverflow)) {
                    bad(fmt::format("the large score of node {} would fit its node", node));
                }
            }
            tally.add(EntryType::word(), value);
        }
        const bool shortcut = (flags & image::nodeShortcut) != 0;
        const bool listed = shortcutIndex < image.shortcuts_.size() && image.shortcuts_[shortcutIndex].first == node;
        if (shortcut != listed) bad(fmt::format("the shortcut flag of node {} and the shortcuts disagree", node));
        if (shortcut) {
            ++shortcutIndex;
            // A shortcut counts with score 1, the same score materializeDictionaryImage gives its
            // record.
            tally.add(EntryType::shortcut(), 1);
        }
        const bool context = (flags & image::nodeContinuations) != 0;
        // contexts_ is a flat array of pairs: the node at 2 * i, its table offset at 2 * i + 1.
        const bool inContexts = contextIndex < image.contextCount_ && image.contexts_[2 * contextIndex] == node;
        if (context != inContexts) bad(fmt::format("the continuations flag of node {} and the contexts disagree", node));
        if (context) ++contextIndex;
    }
    if (largeNodes != image.largeNodeScores_.size()) bad("a large node score belongs to no overflowing word");
    // The loop starts at node 1, so the cursor would stay on a context that names node 0. If no
    // node is flagged, nothing before this line notices it.
    if (contextIndex != image.contextCount_) bad("a context names the root");

    // --- N-gram tables ---
    std::vector<bool> tableWordUsed(image.tableWords_, false);
    // Nodes that some n-gram entry refers to. The bounds pass needs this to accept control words
    // that have no record.
    std::vector<bool> named(nodeCount, false);
    std::size_t usedWords = 0;
    uint64_t entries = 0;
    std::size_t largeEntries = 0;
    struct Task {
        uint32_t offset;
        // The length of the n-grams in the table. A context is the first word, so its own table
        // starts at 2.
        int level;
        bool anyWord;  // whether a word before this table's is not a control character
    };
    // An explicit stack, so that the nesting depth, which the file decides, does not use up the
    // call stack.
    std::vector<Task> tasks;
    std::vector<std::pair<std::size_t, int64_t>> largeSeen;
    for (std::size_t i = 0; i < image.contextCount_; ++i) {
        const Node context = image.contexts_[2 * i];
        tasks.push_back({image.contexts_[2 * i + 1], 2, !isControlWord(context)});
        while (!tasks.empty()) {
            const Task task = tasks.back();
            tasks.pop_back();
            const DictionaryImage::Table table = image.tableAt(task.offset);
            // A valid table must cover its header, its entries and its block maxima, because all
            // three are read below without another range check.
            if (!table.valid()) bad(fmt::format("the table at {} lies outside the tables section", task.offset));
            if (table.size() == 0) bad(fmt::format("the table at {} is empty", task.offset));
            if (image.tables_[task.offset + 1] != 0) bad(fmt::format("the table at {} has reserved bits set", task.offset));
            // Computed in size_t, so that a large entry count does not wrap in 32 bits. A table at
            // 100 with 3 entries has its entries end at 100 + 4 + 12 = 116, where its block maxima
            // begin.
            const std::size_t entriesEnd =
                std::size_t{task.offset} + layout::tableHeaderWords + std::size_t{table.size()} * layout::entryWords;
            const std::size_t end = entriesEnd + layout::blockWords(table.size());
            for (uint32_t first = 0; first < table.size(); first += image::entriesPerBlock) {
                // A block's maximum is at least 1: scores 0, 0 give 1, and scores 0, 5, 2 give 5.
                // An overflowing entry takes part with its marker, not with its large score.
                uint32_t largest = 1;
                for (uint32_t e = first; e < table.size() && e < first + image::entriesPerBlock; ++e) {
                    largest = std::max(largest, std::max<uint32_t>(1, table[e].score));
                }
                if (image.tables_[entriesEnd + first / image::entriesPerBlock] != largest) {
                    bad(fmt::format("the table at {} has a wrong block maximum", task.offset));
                }
            }
            // Claiming each word also ends the walk on a table that leads back to itself, as its
            // words are already taken.
            for (std::size_t w = task.offset; w < end; ++w) {
                if (tableWordUsed[w]) bad(fmt::format("the table at {} overlaps another table", task.offset));
                tableWordUsed[w] = true;
            }
            // No word is claimed twice, so this sum equals tableWords_ only if the tables leave no
            // gap.
            usedWords += end - task.offset;
            uint64_t total = 0;
            for (uint32_t e = 0; e < table.size(); ++e) {
                const image::RawEntry& entry = table[e];
                // The entry's word index in the whole tables section, which is the key of the
                // large entry scores. Entry 2 of a table at 100 lies at 100 + 4 + 8 = 112.
                const std::size_t position = std::size_t{task.offset} + layout::tableHeaderWords + std::size_t{e} * layout::entryWords;
                // Must come before isControlWord and the flag lookup, which index by this node.
                // Node 0 is the root and stands for no word.
                if (entry.word == 0 || entry.word >= nodeCount) {
                    bad(fmt::format("the entry at {} names node {}, which is no word node", position, entry.word));
                }
                // Strictly rising, so a word listed twice in one table fails too.
                if (e > 0 && table[e - 1].word >= entry.word) {
                    bad(fmt::format("the table at {} is not sorted by word", task.offset));
                }
                const bool controlWord = isControlWord(entry.word);
                if ((nodes[entry.word].flags & image::nodeWord) == 0 && !controlWord) {
                    bad(fmt::format("the entry at {} names node {}, which is neither a word nor a control character",
                                    position, entry.word));
                }
                named[entry.word] = true;
                if ((entry.flags & ~image::entryNgram) != 0) bad(fmt::format("the entry at {} has unknown flags", position));
                const bool ngram = (entry.flags & image::entryNgram) != 0;
                // Passed down to the tables below. After a control character, a normal word turns
                // it true, and it stays true for longer n-grams; while it is false, an n-gram is
                // an error.
                const bool anyWord = task.anyWord || !controlWord;
                if (!ngram && entry.score != 0) bad(fmt::format("the entry at {} has a score but no n-gram", position));
                // An entry that is no n-gram itself is only a step to longer ones, so it must have
                // a table and a score of 0.
                if (!ngram && entry.table == image::noTable) {
                    bad(fmt::format("the entry at {} has neither an n-gram nor continuations", position));
                }
                if (ngram) {
                    if (!anyWord) bad(fmt::format("the n-gram of the entry at {} has only control characters", position));
                    int64_t value = entry.score;
                    if (entry.score == image::scoreOverflow) {
                        // Tables come off the stack in an order that need not follow their
                        // positions, so a cursor as for the node scores would not work; this
                        // searches the sorted list instead.
                        const auto found = std::lower_bound(
                            image.largeEntryScores_.begin(), image.largeEntryScores_.end(), position,
                            [](const std::pair<std::size_t, int64_t>& large, std::size_t wanted) { return large.first < wanted; });
                        if (found == image.largeEntryScores_.end() || found->first != position) {
                            bad(fmt::format("the large score of the entry at {} is missing", position));
                        }
                        value = found->second;
                        if (value < static_cast<int64_t>(image::scoreOverflow)) {
                            bad(fmt::format("the large score of the entry at {} would fit its entry", position));
                        }
                        ++largeEntries;
                    }
                    // Adds the real score, not the marker, in unsigned arithmetic, where wrapping
                    // is defined.
                    total += static_cast<uint64_t>(value);
                    tally.add(EntryType::ngram(task.level), value);
                }
                // Counts steps without an n-gram too, unlike the tally.
                ++entries;
                if (entry.table != image::noTable) tasks.push_back({entry.table, task.level + 1, anyWord});
            }
            if (total != table.total()) bad(fmt::format("the total of the table at {} is not the sum of its scores", task.offset));
        }
    }
    if (usedWords != image.tableWords_) bad("the tables section holds words that no table uses");
    // No entry is visited twice, so equal counts mean that each large score was used. A position
    // listed twice leaves the list longer than the count.
    if (largeEntries != image.largeEntryScores_.size()) bad("a large entry score belongs to no overflowing entry");

    // --- Subtree bounds, from the leaves up (children lie after their parents) ---
    {
        std::vector<uint8_t> required(nodeCount, 0);
        // Going down from the last node, all children have reported to required[node] before it is
        // compared. The decrement inside the condition lets the unsigned index reach 0 and stop.
        for (Node node = nodeCount; node-- > 0;) {
            const image::RawNode& raw = nodes[node];
            if ((raw.flags & image::nodeRecord) != 0) {
                // A record without a word, or with a score below 1, still counts as 1.
                uint64_t largest = 1;
                if ((raw.flags & image::nodeWord) != 0) {
                    largest = std::max<uint64_t>(largest, static_cast<uint64_t>(std::max<int64_t>(0, image.wordScore(node))));
                }
                required[node] = std::max(required[node], image::encodeScoreBound(static_cast<int64_t>(
                                                              std::min<uint64_t>(largest, INT64_MAX))));
            }
            // Compared in encoded form, so the stored bound must equal the encoding of the largest
            // score, not merely cover it.
            if (raw.bound != required[node]) {
                bad(fmt::format("the subtree bound of node {} is {}, not {}", node, raw.bound, required[node]));
            }
            // A bound of 0 means no record at or below the node. That is allowed for the root of
            // an empty trie and for a childless control word that an n-gram entry names;
            // materializeDictionaryImage makes no trie node for it in its word pass.
            if (raw.bound == 0 && node != DictionaryImage::root && !(isControlWord(node) && named[node] &&
                                                                  (raw.flags & image::nodeHasChildren) == 0)) {
                bad(fmt::format("node {} leads to no entry", node));
            }
            if (node != DictionaryImage::root) required[parent[node]] = std::max(required[parent[node]], raw.bound);
        }
    }

    // --- Key masks (when the image has them), from the leaves up ---
    if (image.keyMasks_ != nullptr) {
        // A node's mask joins the key classes of the nodes below it, not its own. For a under the
        // root and b under a, b has 0, a has the bit of b, and the root has both bits.
        std::vector<uint32_t> required(nodeCount, 0);
        for (Node node = nodeCount; node-- > 0;) {
            if (image.keyMasks_[node] != required[node]) {
                bad(fmt::format("the key mask of node {} is {:#x}, not {:#x}", node, image.keyMasks_[node], required[node]));
            }
            const std::string& key = image.key(node);
            // A control key adds neither its own class nor the mask of its subtree to its parent.
            if (node != DictionaryImage::root && !isControlKey(key)) {
                required[parent[node]] |= required[node] | image::keyClassBit(key);
            }
        }
    }

    // --- Counts and frequency tables against the content ---
    if (words != image.wordCount_) bad("its word count differs from its words");
    if (entries != image.entryCount_) bad("its n-gram entry count differs from its tables");
    // Runs last, since the word pass and the table walk both feed the tally.
    if (tally.counts != image.entryCounts_ || tally.sums != image.scoreSums_) {
        bad("its frequency tables differ from its entries");
    }
}

}  // namespace zyn::nlp
