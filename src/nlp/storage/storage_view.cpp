/*
 * Walks a trie of TrieNode objects and a DictionaryImage as if they were one tree: a Position can
 * stand on a trie node, an image node or both. A word walk follows the image's own child links,
 * while a continuation walk also carries a slice of a sorted entry table and visits only image
 * children with an entry at or below them. ChildCursor lists the children of a position once start
 * has prepared it for the same view and parent. findWordIgnoringCase searches with that cursor,
 * and findContexts repeats the search word by word to reach the continuations of a context. Other
 * functions test whether a word is held, list shortcuts, and gather images from dictionaries.
 */
#include "nlp/storage/storage_view.hpp"

#include <algorithm>
#include <limits>

#include "nlp/core/algorithms.hpp"
#include "str/str.hpp"

namespace zyn::nlp::storage {

namespace {

// The first entry index in [lo, hi) of the table whose word node is at least `word` (hi when
// none is).
uint32_t lowerBoundIn(const DictionaryImage::Table& table, uint32_t lo, uint32_t hi, DictionaryImage::Node word) {
    // The table must be sorted by word. Entries before lo are below word and entries from hi on
    // are not, until the two meet. With words 3, 7, 9 and word 8, mid 1 moves lo to 2, mid 2 moves
    // hi to 2, and 2 is returned.
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (table[mid].word < word) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

// The first entry index in [lo, hi) whose word node is at least `word`, searched outward from lo
// (the answer is usually lo itself or close to it when children are visited in order).
uint32_t gallopIn(const DictionaryImage::Table& table, uint32_t lo, uint32_t hi, DictionaryImage::Node word) {
    // Past this test the entry at lo is known to be below word, which is what the loop's variable
    // below needs to start with.
    if (lo >= hi || table[lo].word >= word) return lo;
    uint32_t step = 1;
    uint32_t below = lo;  // table[below].word < word
    while (true) {
        // The steps double, so the probes fall at lo + 1, lo + 3, lo + 7 and so on, and the cost
        // grows with the distance to the answer, not with the range. For an answer at lo + 5, the
        // probe at lo + 7 is the first not below word, and the binary search covers lo + 4 up to
        // lo + 7.
        const uint32_t probe = below + step;
        if (probe >= hi) return lowerBoundIn(table, below + 1, hi, word);
        if (table[probe].word >= word) return lowerBoundIn(table, below + 1, probe, word);
        below = probe;
        step *= 2;
    }
}


// Fills the image side of `child` for the image node `imageChild` of `parent`; false when the
// image side is absent there (a continuation walk with no entry at or below it). `selfFrom` is
// the first entry index the child's own entry may have (entries of a group come in its order).
bool fillImageSide(const View& view, const Position& parent, DictionaryImage::Node imageChild, uint32_t selfFrom,
                   Position& child) {
    const DictionaryImage& image = *view.image;
    child.image = imageChild;
    child.end = image.blockEnd(imageChild, parent.end);
    // A word walk has no table to consult: the image node alone makes the child present, and self,
    // lo and hi keep their defaults.
    if (!view.continuations()) return true;
    const DictionaryImage::Table& table = view.table;
    // Clamped so that a parent whose hi lies beyond the table cannot lead to a read past its end.
    const uint32_t hi = std::min(parent.hi, table.size());
    const uint32_t self = lowerBoundIn(table, std::max(selfFrom, parent.lo), hi, imageChild);
    // The lower bound may land on a later word, so only an exact match counts as the child's own
    // entry.
    child.self = (self < hi && table[self].word == imageChild) ? self : noEntry;
    // The slice holds the entries whose words lie in the child's descendant block, from its start
    // up to but not including child.end. For a block from 20 to 30 and entries 5, 22, 27, 31, lo
    // is 1 and hi is 3.
    child.lo = lowerBoundIn(table, parent.lo, hi, image.blockStart(imageChild));
    child.hi = std::max(child.lo, lowerBoundIn(table, child.lo, hi, child.end));
    return child.self != noEntry || child.lo < child.hi;
}

}  // namespace

// Takes the larger of two bounds, because a position's own entry and the entries below it lie in
// separate parts of the table. The result is 0 when it has neither.
uint64_t imageScoreBoundOfEntries(const View& view, const Position& p) {
    uint64_t bound = 0;
    if (p.self != noEntry && p.self < view.table.size()) bound = view.table.rangeBound(p.self, p.self + 1);
    if (p.hi > p.lo) bound = std::max(bound, view.table.rangeBound(p.lo, p.hi));
    return bound;
}

// Must run before the first call that asks for a child, and again before the cursor is used for
// another parent.
void ChildCursor::start(const View& view, const Position& parent) {
    imageChild_ = (view.image != nullptr && parent.image != DictionaryImage::none) ? view.image->firstChild(parent.image)
                                                                                   : DictionaryImage::none;
    groupEnd_ = imageChild_;
    selfCursor_ = parent.lo;
    selfEnd_ = parent.lo;
    rangeCursor_ = parent.lo;
    if (imageChild_ != DictionaryImage::none && view.continuations()) {
        // The children's group ends where the first child's descendant block starts. The entries
        // of the group's own words come first in the parent's range, then those of the children's
        // blocks, child after child.
        groupEnd_ = std::max(imageChild_ + 1, view.image->blockStart(imageChild_));
        const uint32_t hi = std::min(parent.hi, view.table.size());
        // Splits the parent's slice in two, each part with its own cursor. For children 10 to 12
        // with groupEnd_ 13 and entries 11, 14, 20, selfEnd_ is index 1: entry 11 is a child's
        // own, while 14 and 20 lie deeper.
        selfEnd_ = lowerBoundIn(view.table, parent.lo, hi, groupEnd_);
        rangeCursor_ = selfEnd_;
    }
    trieIndex_ = 0;
    paired_ = 0;
    imagePhase_ = true;
    if (imageChild_ != DictionaryImage::none) view.image->prefetchGroup(imageChild_);
}

// Hands out one image child and moves the cursor on, returning none when no child is left. In a
// word walk imageChild_ must not be none on entry, which the loop in nextInBoth ensures.
DictionaryImage::Node ChildCursor::nextImageChild(const View& view, const Position& parent, Position& child) {
    const DictionaryImage& image = *view.image;
    if (!view.continuations()) {
        const DictionaryImage::Node candidate = imageChild_;
        imageChild_ = image.nextSibling(candidate);
        child.image = candidate;
        child.end = image.blockEnd(candidate, parent.end);
        return candidate;
    }
    // A continuation walk visits only the children with an entry at or below them: the next one
    // is the first child whose own word has an entry or whose block holds the next entry.
    const DictionaryImage::Table& table = view.table;
    const uint32_t hi = std::min(parent.hi, table.size());
    const DictionaryImage::Node none = DictionaryImage::none;
    while (selfCursor_ < selfEnd_ && table[selfCursor_].word < imageChild_) ++selfCursor_;
    // Entries below imageChild_ have just been skipped, so this is the nearest remaining child
    // that has an entry of its own.
    const DictionaryImage::Node selfChild = selfCursor_ < selfEnd_ ? table[selfCursor_].word : none;
    DictionaryImage::Node rangeChild = none;
    if (rangeCursor_ < hi) {
        // The last child at or after imageChild_ whose block starts at or before the entry's word.
        const DictionaryImage::Node word = table[rangeCursor_].word;
        DictionaryImage::Node lo = imageChild_;
        DictionaryImage::Node end = groupEnd_;
        // When even the first remaining block starts after the word, no remaining child can hold
        // the entry and rangeChild stays none.
        if (lo < end && image.blockStart(lo) <= word) {
            // Keeps blockStart(lo) at or before the word, relying on sibling blocks being in
            // ascending order. With children 10, 11, 12 whose blocks start at 20, 25, 40 and the
            // word 30, lo moves to 11, end drops to 12, and 11 is the answer.
            while (end - lo > 1) {
                const DictionaryImage::Node mid = lo + (end - lo) / 2;
                if (image.blockStart(mid) <= word) {
                    lo = mid;
                } else {
                    end = mid;
                }
            }
            rangeChild = lo;
        }
    }
    // The smaller node goes first to keep the children in order; this relies on none comparing
    // above real nodes. With selfChild 12 and rangeChild 11, child 11 is returned now and 12 stays
    // waiting at selfCursor_.
    const DictionaryImage::Node chosen = std::min(selfChild, rangeChild);
    if (chosen == none || chosen >= groupEnd_) {
        imageChild_ = none;
        return none;
    }
    // Siblings have consecutive node numbers, so the next one is chosen + 1 until the group ends.
    imageChild_ = chosen + 1 < groupEnd_ ? chosen + 1 : none;
    child.image = chosen;
    child.end = image.blockEnd(chosen, parent.end);
    // The cursor advances only when its entry is used; otherwise the entry is kept for a later
    // child.
    child.self = selfChild == chosen ? selfCursor_++ : noEntry;
    child.lo = gallopIn(table, rangeCursor_, hi, image.blockStart(chosen));
    // For a child chosen only for its own entry, both searches stop at the same index and the
    // slice is empty.
    child.hi = std::max(child.lo, gallopIn(table, child.lo, hi, child.end));
    rangeCursor_ = std::max(rangeCursor_, child.hi);
    if (child.self == noEntry && child.lo == child.hi) {
        // Only a damaged image gets here (the entry lies outside every block): skip the entry.
        if (rangeChild == chosen && rangeCursor_ < hi) ++rangeCursor_;
        // The retry ends because imageChild_ has already moved past the chosen child; once it is
        // none, no candidate is found and none is returned.
        return nextImageChild(view, parent, child);
    }
    return chosen;
}

// Returns image children first, each joined with the trie child of the same key if there is one,
// then the trie children not yet returned. False means both sides are used up.
bool ChildCursor::nextInBoth(const View& view, const Position& parent, Position& child) {
    if (imagePhase_) {
        while (imageChild_ != DictionaryImage::none) {
            // Starts from a blank position so that the previous child's trie node or table slice
            // cannot carry over.
            child = Position{};
            const DictionaryImage::Node candidate = nextImageChild(view, parent, child);
            // A continuation walk can run out here although imageChild_ was set, since the
            // remaining siblings may have no entries.
            if (candidate == DictionaryImage::none) break;
            if (parent.node != nullptr) {
                const std::string& key = view.image->key(candidate);
                const auto& children = parent.node->children;
                for (std::size_t i = 0; i < children.size(); ++i) {
                    if (children[i]->key != key) continue;
                    child.node = children[i].get();
                    // One bit per trie child already returned with its image twin. The mask has 64
                    // bits, and a shift by 64 or more would be undefined, so later children are
                    // checked by lookup in the trie phase.
                    if (i < 64) paired_ |= uint64_t{1} << i;
                    break;
                }
            }
            return true;
        }
        imagePhase_ = false;
    }
    if (parent.node == nullptr) return false;
    const auto& children = parent.node->children;
    while (trieIndex_ < children.size()) {
        const std::size_t i = trieIndex_++;
        TrieNode<>* trieChild = children[i].get();
        if (i < 64) {
            // With paired_ equal to 5, trie children 0 and 2 were returned in the image phase, so
            // child 1 comes next and then child 3.
            if ((paired_ >> i) & 1u) continue;
        } else if (view.image != nullptr && parent.image != DictionaryImage::none) {
            const DictionaryImage::Node imageChild = view.image->findChild(parent.image, trieChild->key);
            Position probe;
            // Repeats the test of the image phase for indexes from 64 up. An image child without
            // entries was not visited in a continuation walk, so its trie twin must still be
            // returned here.
            if (imageChild != DictionaryImage::none && fillImageSide(view, parent, imageChild, parent.lo, probe)) {
                continue;  // paired in the image phase
            }
        }
        child = Position{};
        child.node = trieChild;
        return true;
    }
    return false;
}

// Looks the key up on both sides independently; a position on neither side means that there is no
// such child.
Position childWithKey(const View& view, const Position& parent, std::string_view key) {
    Position child;
    if (view.image != nullptr && parent.image != DictionaryImage::none) {
        const DictionaryImage::Node imageChild = view.image->findChild(parent.image, key);
        if (imageChild != DictionaryImage::none && !fillImageSide(view, parent, imageChild, parent.lo, child)) {
            // fillImageSide sets the image node before it reports failure, so the position is
            // cleared to keep it from claiming that node. The trie node is filled in afterwards,
            // or this would erase it.
            child = Position{};
        }
    }
    if (parent.node != nullptr) child.node = parent.node->findChild(key);
    return child;
}

// Does the work of childWithKey without the key search in the image, so imageChild has to be the
// child of parent.image that has this key, or none.
Position childAt(const View& view, const Position& parent, DictionaryImage::Node imageChild, std::string_view key) {
    Position child;
    if (view.image != nullptr && parent.image != DictionaryImage::none && imageChild != DictionaryImage::none &&
        !fillImageSide(view, parent, imageChild, parent.lo, child)) {
        child = Position{};
    }
    if (parent.node != nullptr) child.node = parent.node->findChild(key);
    return child;
}

// Stops at the first cluster found on neither side and returns that empty position. An empty list
// returns the starting position unchanged.
Position follow(const View& view, const Position& from, std::span<const std::string> clusters) {
    Position position = from;
    for (const std::string& cluster : clusters) {
        position = childWithKey(view, position, cluster);
        if (!position.inTrie() && !position.inImage()) break;
    }
    return position;
}

// Searches depth first with an explicit stack and appends to out without clearing it. Each cluster
// is matched on its own in lower or upper case, so "ab" can find "ab", "Ab", "aB" and "AB".
void findWordIgnoringCase(const View& view, const Position& from, std::span<const std::string> word,
                          std::vector<Position>& out) {
    // An empty word matches the starting position itself; returning here also keeps the loop from
    // indexing the empty lists of case forms.
    if (word.empty()) {
        out.push_back(from);
        return;
    }
    // The two case forms of each cluster, computed once.
    std::vector<std::string> lower(word.begin(), word.end());
    std::vector<std::string> upper(word.begin(), word.end());
    for (std::string& cluster : lower) str::lowercase(cluster);
    for (std::string& cluster : upper) str::uppercase(cluster);

    struct Frame {
        Position position;
        ChildCursor children;
        std::size_t index;  // of the cluster the children are matched against
    };
    std::vector<Frame> stack;
    stack.push_back({from, {}, 0});
    stack.back().children.start(view, from);
    while (!stack.empty()) {
        Frame& top = stack.back();
        Position child;
        if (!top.children.next(view, top.position, child)) {
            stack.pop_back();
            continue;
        }
        // Copied because the push_back below may move the frames, after which top no longer refers
        // to a live one.
        const std::size_t index = top.index;
        const std::string& key = keyOf(view, child);
        if (key != lower[index] && key != upper[index]) continue;
        if (index + 1 == word.size()) {
            // Reported even if the position is only a prefix of longer words; the caller decides
            // what it needs to hold.
            out.push_back(child);
            continue;
        }
        stack.push_back({child, {}, index + 1});
        stack.back().children.start(view, stack.back().position);
    }
}

namespace {

// The continuations below a position that ends a context word: the trie's separator child and
// the image's table.
ContextStart continuationsOf(const View& view, const Position& p) {
    ContextStart start;
    if (p.node != nullptr) start.separator = p.node->findChild(ngramSeparator);
    if (view.image != nullptr && p.image != DictionaryImage::none) {
        if (view.continuations()) {
            // The next table belongs to the position's own entry. Entries only below the position
            // are for longer words, so without self there is no table.
            if (p.self != noEntry && p.self < view.table.size()) start.table = view.image->entryTable(view.table[p.self]);
        } else if (view.image->hasContinuations(p.image)) {
            start.table = view.image->continuations(p.image);
        }
    }
    return start;
}

}  // namespace

// Advances all case variants of the context one word at a time and appends a start for each
// variant of the last word that has continuations. For "new york" it first collects spellings of
// "new", then looks for "york" below each.
void findContexts(TrieNode<>* root, const View& wordView, std::span<const UniString> context,
                  std::vector<ContextStart>& out) {
    if (context.empty()) return;
    struct Candidate {
        View view;
        Position position;
    };
    std::vector<Candidate> candidates{{wordView, rootPosition(root, wordView)}};
    std::vector<Candidate> next;
    std::vector<Position> variants;
    for (std::size_t i = 0; i < context.size(); ++i) {
        const bool last = i + 1 == context.size();
        next.clear();
        for (const Candidate& candidate : candidates) {
            variants.clear();
            findWordIgnoringCase(candidate.view, candidate.position, context[i], variants);
            for (const Position& variant : variants) {
                const ContextStart start = continuationsOf(candidate.view, variant);
                // A variant with continuations on neither side cannot lead to a following word and
                // is dropped.
                if (start.separator == nullptr && !start.table.valid()) continue;
                if (last) {
                    out.push_back(start);
                    continue;
                }
                // Each variant has its own continuation table, so each candidate carries its own
                // view to the next round.
                const View view = start.viewFor(wordView);
                next.push_back({view, start.startFor(view)});
            }
        }
        candidates.swap(next);
        if (candidates.empty() && !last) return;
    }
}

// Matches the clusters exactly, case included. The final record test separates words from
// prefixes: if only "cart" is held, "car" reaches a node but gives false.
bool imageHolds(const DictionaryImage& image, std::span<const std::string> clusters) {
    DictionaryImage::Node node = image.nodeCount() > 0 ? DictionaryImage::root : DictionaryImage::none;
    for (const std::string& cluster : clusters) {
        if (node == DictionaryImage::none) return false;
        node = image.findChild(node, cluster);
    }
    return node != DictionaryImage::none && image.hasRecord(node);
}

// Searches the image alone, accepts only nodes with a record, and appends the spellings as stored
// instead of positions.
void imageWordVariants(const DictionaryImage& image, std::span<const std::string> word, std::vector<UniString>& out) {
    if (word.empty() || image.nodeCount() == 0) return;
    std::vector<std::string> lower(word.begin(), word.end());
    std::vector<std::string> upper(word.begin(), word.end());
    for (std::string& cluster : lower) str::lowercase(cluster);
    for (std::string& cluster : upper) str::uppercase(cluster);
    struct Frame {
        DictionaryImage::Node next;  // the next child to look at
        std::size_t index;           // of the cluster its children are matched against
    };
    std::vector<Frame> stack{{image.firstChild(DictionaryImage::root), 0}};
    // Holds one cluster per frame above the root frame. Popping a frame therefore drops one
    // cluster, except for the root frame, when the path is already empty.
    UniString path;
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == DictionaryImage::none) {
            stack.pop_back();
            if (!path.empty()) path.pop_back();
            continue;
        }
        const DictionaryImage::Node child = top.next;
        // Advanced before anything is pushed, since a push may move the frame that top refers to.
        top.next = image.nextSibling(child);
        const std::size_t index = top.index;
        const std::string& key = image.key(child);
        if (key != lower[index] && key != upper[index]) continue;
        if (index + 1 == word.size()) {
            if (image.hasRecord(child)) {
                UniString found = path;
                found.push_back(key);
                out.push_back(std::move(found));
            }
            continue;
        }
        path.push_back(key);
        stack.push_back({image.firstChild(child), index + 1});
    }
}

// A trie node counts as a word only when its properties are not empty; otherwise it may be a mere
// prefix. The image pointers must not be null, as they are dereferenced unchecked.
bool heldAnywhere(const TrieNode<>* root, std::span<const DictionaryImage* const> images,
                  std::span<const std::string> clusters) {
    const TrieNode<>* node = root;
    for (const std::string& cluster : clusters) {
        if (node == nullptr) break;
        node = node->findChild(cluster);
    }
    if (node != nullptr && !node->properties.empty()) return true;
    for (const DictionaryImage* image : images) {
        if (imageHolds(*image, clusters)) return true;
    }
    return false;
}

bool heldAnywhereIgnoringCase(TrieNode<>* root, std::span<const DictionaryImage* const> images,
                              std::span<const std::string> clusters) {
    for (const TrieNode<>* node : algorithms::words::findWordIgnoringCase(root, -1, clusters)) {
        if (!node->properties.empty()) return true;
    }
    std::vector<UniString> variants;
    for (const DictionaryImage* image : images) {
        imageWordVariants(*image, clusters, variants);
        if (!variants.empty()) return true;
    }
    return false;
}

// Advances the trie and the images together in one pass over the word's clusters, without first
// building a list of them. imageNodes runs parallel to images, with none marking an image that has
// dropped out.
bool longWordHeldAnywhere(const TrieNode<>* root, std::span<const DictionaryImage* const> images,
                          const std::string& word) {
    const TrieNode<>* node = root;
    std::vector<DictionaryImage::Node> imageNodes;
    for (const DictionaryImage* image : images) {
        imageNodes.push_back(image->nodeCount() > 0 ? DictionaryImage::root : DictionaryImage::none);
    }
    std::string key;
    str::forEachCluster(word, "", [&](std::string_view cluster) {
        bool any = false;
        if (node != nullptr) {
            key.assign(cluster);
            node = node->findChild(key);
            any = node != nullptr;
        }
        for (std::size_t i = 0; i < images.size(); ++i) {
            if (imageNodes[i] == DictionaryImage::none) continue;
            imageNodes[i] = images[i]->findChild(imageNodes[i], cluster);
            any = any || imageNodes[i] != DictionaryImage::none;
        }
        // When any is false, node is null and the image nodes are none, so the checks after the
        // walk give false whatever clusters remain.
        return any;
    });
    if (node != nullptr && !node->properties.empty()) return true;
    for (std::size_t i = 0; i < images.size(); ++i) {
        if (imageNodes[i] != DictionaryImage::none && images[i]->hasRecord(imageNodes[i])) return true;
    }
    return false;
}

// Visits the nodes depth first, a parent before its children. The path passed to action is a
// buffer that is reused, so an action that keeps the text must copy it.
void forEachImageShortcut(const DictionaryImage& image,
                          const std::function<void(const std::string&, const std::string&)>& action) {
    if (image.shortcutCount() == 0 || image.nodeCount() == 0) return;
    struct Frame {
        DictionaryImage::Node next;
        std::size_t length;  // of the path's text before the frame's children
    };
    std::vector<Frame> stack{{image.firstChild(DictionaryImage::root), 0}};
    std::string path;
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == DictionaryImage::none) {
            stack.pop_back();
            continue;
        }
        const DictionaryImage::Node node = top.next;
        top.next = image.nextSibling(node);
        // Cuts the shared path back to the parent's text before adding this key: after "ab" below
        // "a", the sibling "c" gives "a" and then "ac".
        path.resize(top.length);
        path += image.key(node);
        if (const std::string* expansion = image.shortcutExpansion(node)) action(path, *expansion);
        stack.push_back({image.firstChild(node), path.size()});
    }
}

// The pointers are borrowed from the dictionaries and remain usable only while those keep their
// images alive. Null dictionaries and those without an image are skipped.
std::vector<const DictionaryImage*> imagesOf(const std::vector<std::unique_ptr<LatinDictionary>>& dictionaries) {
    std::vector<const DictionaryImage*> images;
    for (const auto& dictionary : dictionaries) {
        if (dictionary != nullptr && dictionary->image != nullptr) images.push_back(dictionary->image.get());
    }
    return images;
}

// The first dictionary with an image decides the view, and images after it are not considered.
// Unlike in imagesOf, the pointers must not be null. With no image found, the view stays at its
// defaults.
View viewOf(const std::vector<const LatinDictionary*>& dictionaries) {
    View view;
    for (const LatinDictionary* dictionary : dictionaries) {
        if (dictionary->image != nullptr) {
            view.image = dictionary->image.get();
            view.imageId = dictionary->id;
            break;
        }
    }
    return view;
}

}  // namespace zyn::nlp::storage
