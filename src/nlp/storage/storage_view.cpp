#include "nlp/storage/storage_view.hpp"

#include <algorithm>
#include <limits>

#include "str/str.hpp"

namespace zyn::nlp::storage {

namespace {

// The first entry index in [lo, hi) of the table whose word node is at least `word` (hi when
// none is).
uint32_t lowerBoundIn(const DictionaryImage::Table& table, uint32_t lo, uint32_t hi, DictionaryImage::Node word) {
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

// Entries whose bounds are computed by scanning them; a wider range has no bound.
constexpr uint32_t scannedEntries = 64;

// Fills the image side of `child` for the image node `imageChild` of `parent`; false when the
// image side is absent there (a continuation walk with no entry at or below it). `selfFrom` is
// the first entry index the child's own entry may have (entries of a group come in its order).
bool fillImageSide(const View& view, const Position& parent, DictionaryImage::Node imageChild, uint32_t selfFrom,
                   Position& child) {
    const DictionaryImage& image = *view.image;
    child.image = imageChild;
    child.end = image.blockEnd(imageChild, parent.end);
    if (!view.continuations()) return true;
    const DictionaryImage::Table& table = view.table;
    const uint32_t hi = std::min(parent.hi, table.size());
    const uint32_t self = lowerBoundIn(table, std::max(selfFrom, parent.lo), hi, imageChild);
    child.self = (self < hi && table[self].word == imageChild) ? self : noEntry;
    child.lo = lowerBoundIn(table, parent.lo, hi, image.blockStart(imageChild));
    child.hi = std::max(child.lo, lowerBoundIn(table, child.lo, hi, child.end));
    return child.self != noEntry || child.lo < child.hi;
}

}  // namespace

uint64_t imageScoreBound(const View& view, const Position& p) {
    if (view.image == nullptr || p.image == DictionaryImage::none) return 0;
    if (!view.continuations()) return view.image->scoreBound(p.image);
    uint64_t bound = 0;
    const auto cover = [&](uint32_t index) {
        const int64_t score = view.image->entryScore(view.table, index);
        bound = std::max<uint64_t>(bound, score >= 1 ? static_cast<uint64_t>(score) : 1u);
    };
    if (p.self != noEntry && p.self < view.table.size()) cover(p.self);
    if (p.hi > p.lo) {
        if (p.hi - p.lo > scannedEntries) return std::numeric_limits<uint64_t>::max();
        for (uint32_t i = p.lo; i < p.hi && i < view.table.size(); ++i) cover(i);
    }
    return bound;
}

void ChildCursor::start(const View& view, const Position& parent) {
    imageChild_ = (view.image != nullptr && parent.image != DictionaryImage::none) ? view.image->firstChild(parent.image)
                                                                                   : DictionaryImage::none;
    selfCursor_ = parent.lo;
    trieIndex_ = 0;
    paired_ = 0;
    imagePhase_ = true;
}

bool ChildCursor::next(const View& view, const Position& parent, Position& child) {
    if (imagePhase_) {
        while (imageChild_ != DictionaryImage::none) {
            const DictionaryImage::Node candidate = imageChild_;
            imageChild_ = view.image->nextSibling(candidate);
            child = Position{};
            if (!fillImageSide(view, parent, candidate, selfCursor_, child)) continue;
            if (child.self != noEntry) selfCursor_ = child.self + 1;
            if (parent.node != nullptr) {
                const std::string& key = view.image->key(candidate);
                const auto& children = parent.node->children;
                for (std::size_t i = 0; i < children.size(); ++i) {
                    if (children[i]->key != key) continue;
                    child.node = children[i].get();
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
            if ((paired_ >> i) & 1u) continue;
        } else if (view.image != nullptr && parent.image != DictionaryImage::none) {
            const DictionaryImage::Node imageChild = view.image->findChild(parent.image, trieChild->key);
            Position probe;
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

Position childWithKey(const View& view, const Position& parent, std::string_view key) {
    Position child;
    if (view.image != nullptr && parent.image != DictionaryImage::none) {
        const DictionaryImage::Node imageChild = view.image->findChild(parent.image, key);
        if (imageChild != DictionaryImage::none && !fillImageSide(view, parent, imageChild, parent.lo, child)) {
            child = Position{};
        }
    }
    if (parent.node != nullptr) child.node = parent.node->findChild(key);
    return child;
}

Position follow(const View& view, const Position& from, std::span<const std::string> clusters) {
    Position position = from;
    for (const std::string& cluster : clusters) {
        position = childWithKey(view, position, cluster);
        if (!position.inTrie() && !position.inImage()) break;
    }
    return position;
}

void findWordIgnoringCase(const View& view, const Position& from, std::span<const std::string> word,
                          std::vector<Position>& out) {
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
        const std::size_t index = top.index;
        const std::string& key = keyOf(view, child);
        if (key != lower[index] && key != upper[index]) continue;
        if (index + 1 == word.size()) {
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
            if (p.self != noEntry && p.self < view.table.size()) start.table = view.image->entryTable(view.table[p.self]);
        } else if (view.image->hasContinuations(p.image)) {
            start.table = view.image->continuations(p.image);
        }
    }
    return start;
}

}  // namespace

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
                if (start.separator == nullptr && !start.table.valid()) continue;
                if (last) {
                    out.push_back(start);
                    continue;
                }
                const View view = start.viewFor(wordView);
                next.push_back({view, start.startFor(view)});
            }
        }
        candidates.swap(next);
        if (candidates.empty() && !last) return;
    }
}

bool imageHolds(const DictionaryImage& image, std::span<const std::string> clusters) {
    DictionaryImage::Node node = image.nodeCount() > 0 ? DictionaryImage::root : DictionaryImage::none;
    for (const std::string& cluster : clusters) {
        if (node == DictionaryImage::none) return false;
        node = image.findChild(node, cluster);
    }
    return node != DictionaryImage::none && image.hasRecord(node);
}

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
    UniString path;
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == DictionaryImage::none) {
            stack.pop_back();
            if (!path.empty()) path.pop_back();
            continue;
        }
        const DictionaryImage::Node child = top.next;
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

std::vector<const DictionaryImage*> imagesOf(const std::vector<std::unique_ptr<LatinDictionary>>& dictionaries) {
    std::vector<const DictionaryImage*> images;
    for (const auto& dictionary : dictionaries) {
        if (dictionary != nullptr && dictionary->image != nullptr) images.push_back(dictionary->image.get());
    }
    return images;
}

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
