// Listings of what a dictionary image and a trie dictionary hold, in one canonical form, so that
// an image can be compared with the dictionary it was built from entry by entry: one line per
// word, n-gram, shortcut and empty record (an inner word of an n-gram), each naming its words as
// length-prefixed clusters (no byte of a word can pass for a delimiter), sorted. Shared by the
// image tests and the image fuzz target. Every walk keeps its own stack.
#pragma once

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include <zynkey/zynkey.hpp>

namespace zyn::nlp::testing {

inline void appendWord(std::string& line, std::span<const std::string> clusters) {
    line += '[';
    for (const std::string& cluster : clusters) line += std::to_string(cluster.size()) + "'" + cluster;
    line += ']';
}

// One record's lines: w (word, score, flags), n (n-gram, score), s (shortcut, expansion),
// r (a record with none of the three).
inline void appendRecordLines(std::vector<std::string>& lines, const std::string& path, const WordEntryProperties* word,
                              const int64_t* ngramScore, const std::string* expansion) {
    if (word != nullptr) {
        lines.push_back("w " + path + " " + std::to_string(word->absoluteScore) + (word->isPossiblyOffensive ? " p" : "") +
                        (word->isHidden ? " h" : ""));
    }
    if (ngramScore != nullptr) lines.push_back("n " + path + " " + std::to_string(*ngramScore));
    if (expansion != nullptr) lines.push_back("s " + path + " " + std::to_string(expansion->size()) + "'" + *expansion);
    if (word == nullptr && ngramScore == nullptr && expansion == nullptr) lines.push_back("r " + path);
}

// The records of `dictionary` under its id in its trie.
inline std::vector<std::string> trieContentOf(LatinDictionary& dictionary) {
    std::vector<std::string> lines;
    dictionary.forEachEntry([&](std::span<const UniString> words, int level, TrieNode<>*, EntryProperties* record) {
        std::string path = std::to_string(level) + ":";
        for (const UniString& word : words) appendWord(path, word);
        const int64_t* ngram = record->ngram ? &record->ngram->absoluteScore : nullptr;
        appendRecordLines(lines, path, record->word.get(), ngram, record->shortcut ? &record->shortcut->expansion : nullptr);
    });
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The clusters of every node of an image, from a parent table.
class ImageWords {
  public:
    using Node = DictionaryImage::Node;

    explicit ImageWords(const DictionaryImage& image) : image_(image), parent_(image.nodeCount(), DictionaryImage::none) {
        // Children lie after their parents, so one pass in node order finds every parent.
        for (Node node = 0; node < image.nodeCount(); ++node) {
            for (Node child = image.firstChild(node); child != DictionaryImage::none; child = image.nextSibling(child)) {
                if (parent_[child] == DictionaryImage::none) parent_[child] = node;
            }
        }
    }

    // The clusters from the root to `node` (empty for the root).
    std::vector<std::string> clustersOf(Node node) const {
        std::vector<std::string> clusters;
        std::size_t guard = 0;
        for (Node at = node; at != DictionaryImage::root && at < parent_.size() && guard < parent_.size(); at = parent_[at], ++guard) {
            clusters.push_back(image_.key(at));
        }
        std::reverse(clusters.begin(), clusters.end());
        return clusters;
    }

    Node parent(Node node) const { return node < parent_.size() ? parent_[node] : DictionaryImage::none; }

  private:
    const DictionaryImage& image_;
    std::vector<Node> parent_;
};

// The records of an image. For an image that verifyDictionaryImage accepts, the same lines as
// trieContentOf gives for the dictionary it was built from (as a save and a load leave it).
inline std::vector<std::string> imageContentOf(const DictionaryImage& image) {
    using Node = DictionaryImage::Node;
    std::vector<std::string> lines;
    const ImageWords words(image);
    for (Node node = 1; node < image.nodeCount(); ++node) {
        if (!image.hasRecord(node)) continue;
        std::string path = "1:";
        appendWord(path, words.clustersOf(node));
        WordEntryProperties word;
        word.absoluteScore = image.wordScore(node);
        word.isPossiblyOffensive = image.isPossiblyOffensive(node);
        word.isHidden = image.isHidden(node);
        appendRecordLines(lines, path, image.hasWord(node) ? &word : nullptr, nullptr, image.shortcutExpansion(node));
    }
    struct Task {
        DictionaryImage::Table table;
        int level;
        std::string path;  // the words before the table's, each appended
    };
    std::vector<Task> tasks;
    for (std::size_t i = 0; i < image.contextCount(); ++i) {
        const Node context = image.context(i);
        std::string before;
        appendWord(before, words.clustersOf(context));
        tasks.push_back({image.continuations(context), 2, before});
        while (!tasks.empty()) {
            const Task task = tasks.back();
            tasks.pop_back();
            for (uint32_t e = 0; e < task.table.size(); ++e) {
                const image::RawEntry& entry = task.table[e];
                std::string words_ = task.path;
                appendWord(words_, words.clustersOf(entry.word));
                const std::string path = std::to_string(task.level) + ":" + words_;
                const int64_t score = image.entryScore(task.table, e);
                appendRecordLines(lines, path, nullptr, (entry.flags & image::entryNgram) != 0 ? &score : nullptr, nullptr);
                const DictionaryImage::Table next = image.entryTable(entry);
                if (next.valid()) tasks.push_back({next, task.level + 1, words_});
            }
        }
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Reads every part of an image through its accessors without trusting its structure, as a
// search over a damaged image would: every node's fields (and those of none and of indices past
// the end), a walk by firstChild and nextSibling with lookups of each child by key and key id,
// every key, every context's tables and their entries' tables. At most `budget` node and entry
// visits, so that a structure whose links lead in circles or share subtrees ends too (the
// accessors only promise that every step stays inside the image). Returns a digest of what it
// read, so that nothing is left out as unused.
inline uint64_t walkImage(const DictionaryImage& image, std::size_t budget = std::size_t{1} << 20) {
    using Node = DictionaryImage::Node;
    uint64_t digest = 0;
    std::size_t visits = 0;
    const auto mix = [&digest](uint64_t value) { digest = (digest ^ value) * 0x100000001B3ull; };
    const auto readTable = [&](DictionaryImage::Table first) {
        std::vector<DictionaryImage::Table> tables{first};
        while (!tables.empty() && visits < budget) {
            const DictionaryImage::Table table = tables.back();
            tables.pop_back();
            mix(table.size());
            mix(table.total());
            mix(image.tableOffset(table));
            for (uint32_t e = 0; e < table.size() && visits < budget; ++e, ++visits) {
                const image::RawEntry& entry = table[e];
                mix(entry.word);
                mix(static_cast<uint64_t>(image.entryScore(table, e)));
                mix(table.find(entry.word));
                mix(table.lowerBound(entry.word + 1));
                mix(image.flags(entry.word));
                const DictionaryImage::Table next = image.entryTable(entry);
                if (next.valid()) tables.push_back(next);
            }
            mix(image.entryScore(table, table.size()));
        }
    };
    const auto readNode = [&](Node node) {
        mix(image.exists(node));
        mix(image.flags(node));
        mix(static_cast<uint64_t>(image.wordScore(node)));
        mix(image.scoreBound(node));
        mix(image.key(node).size());
        mix(image.keyId(node));
        mix(image.firstChild(node));
        mix(image.nextSibling(node));
        mix(image.blockStart(node));
        mix(image.blockEnd(node, image.nodeCount()));
        if (const std::string* expansion = image.shortcutExpansion(node)) mix(expansion->size());
        readTable(image.continuations(node));
    };
    const Node count = image.nodeCount();
    for (Node node : {DictionaryImage::none, count, count + 1, Node{0}}) readNode(node);
    for (Node node = 0; node < count && visits < budget; ++node, ++visits) readNode(node);
    std::vector<Node> stack{DictionaryImage::root};
    while (!stack.empty() && visits < budget) {
        const Node node = stack.back();
        stack.pop_back();
        for (Node child = image.firstChild(node); child != DictionaryImage::none && visits < budget;
             child = image.nextSibling(child), ++visits) {
            mix(image.findChild(node, image.key(child)));
            mix(image.findChildById(node, image.keyId(child)));
            stack.push_back(child);
        }
    }
    for (const std::string& key : image.keys()) mix(static_cast<uint64_t>(image.keyIdOf(key)));
    mix(static_cast<uint64_t>(image.keyIdOf("")));
    mix(static_cast<uint64_t>(image.keyIdOf("\xFF\xFF")));
    for (std::size_t i = 0; i <= image.contextCount() && visits < budget; ++i) {
        mix(image.context(i));
        readTable(image.continuations(image.context(i)));
    }
    for (const auto& [node, expansion] : image.shortcuts()) mix(node + expansion.size());
    for (const auto& [type, sum] : image.scoreSums()) mix(static_cast<uint64_t>(type.value) + static_cast<uint64_t>(sum));
    mix(image.wordCount() + image.shortcutCount() + image.entryCount() + image.tableWordCount());
    return digest;
}

}  // namespace zyn::nlp::testing
