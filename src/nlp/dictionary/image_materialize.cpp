// Turning an image back into trie records: the way from an image to its text (materialize into
// a fresh dictionary, then save it) and to a dictionary that can be changed.
#include <stdexcept>
#include <vector>

#include "nlp/core/child_index.hpp"
#include "nlp/core/score_bounds.hpp"
#include "nlp/dictionary/dictionary_image.hpp"
#include "nlp/dictionary/latin_dictionary.hpp"

namespace zyn::nlp {

namespace {

using Node = DictionaryImage::Node;

// The trie node that `node` of the image stands for, below `root`: the clusters of the word
// from the image's parents, laid with findOrCreate.
TrieNode<>* layWord(const DictionaryImage& image, const std::vector<Node>& parent, Node node, TrieNode<>* start,
                    detail::ChildIndex& children, std::vector<Node>& path) {
    path.clear();
    for (Node at = node; at != DictionaryImage::root; at = parent[at]) path.push_back(at);
    TrieNode<>* current = start;
    for (auto it = path.rbegin(); it != path.rend(); ++it) current = children.findOrCreate(current, image.key(*it));
    return current;
}

}  // namespace

void materializeDictionaryImage(const DictionaryImage& image, LatinDictionary& dictionary) {
    if (dictionary.image != nullptr) {
        throw std::runtime_error("Dictionary image '" + dictionary.image->path().string() + "' is read-only");
    }
    // The walks below rely on the image's structure, which opening does not check in depth.
    verifyDictionaryImage(image);

    const LibraryScoreWrites libraryWrites;  // every score set here raises its bounds
    const signed char id = dictionary.id;
    TrieNode<>* const root = dictionary.root.get();
    detail::ChildIndex children;
    const uint32_t nodeCount = image.nodeCount();

    // The word trie in image order, which puts a node after its parent and siblings in key
    // order. A trie node is made for every image node with a record at or below it (its bound
    // is then above 0), so a control word that only n-grams name gets no node of its own at
    // the root, as in the trie of the loaded text.
    std::vector<Node> parent(nodeCount, DictionaryImage::none);
    std::vector<TrieNode<>*> made(nodeCount, nullptr);
    made[DictionaryImage::root] = root;
    std::vector<Node> path;
    for (Node node = 0; node < nodeCount; ++node) {
        for (Node child = image.firstChild(node); child != DictionaryImage::none; child = image.nextSibling(child)) {
            parent[child] = node;
        }
        if (node == DictionaryImage::root || image.scoreBound(node) == 0) continue;
        TrieNode<>* trieNode = children.findOrCreate(made[parent[node]], image.key(node));
        made[node] = trieNode;
        if (!image.hasRecord(node)) continue;
        EntryProperties& record = trieNode->properties[id];
        int64_t bound = 0;  // the score the record contributes to the bounds
        if (image.hasWord(node)) {
            WordEntryProperties* word = record.wordPropertiesOrCreate();
            word->absoluteScore = image.wordScore(node);
            if (image.isPossiblyOffensive(node)) word->isPossiblyOffensive = true;
            if (image.isHidden(node)) word->isHidden = true;
            bound = word->absoluteScore;
        }
        if (const std::string* expansion = image.shortcutExpansion(node)) {
            ShortcutEntryProperties* shortcut = record.shortcutPropertiesOrCreate();
            shortcut->absoluteScore = 1;
            shortcut->expansion = *expansion;
        }
        raiseScoreBound(trieNode, id, bound);
    }

    // The n-grams: each entry's word laid below the separator of its context's node.
    struct Task {
        DictionaryImage::Table table;
        TrieNode<>* context;
    };
    std::vector<Task> tasks;
    static const std::string separator(ngramSeparator);
    for (std::size_t i = 0; i < image.contextCount(); ++i) {
        const Node context = image.context(i);
        tasks.push_back({image.continuations(context), made[context]});
        while (!tasks.empty()) {
            const Task task = tasks.back();
            tasks.pop_back();
            TrieNode<>* below = children.findOrCreate(task.context, separator);
            for (uint32_t e = 0; e < task.table.size(); ++e) {
                const image::RawEntry& entry = task.table[e];
                TrieNode<>* trieNode = layWord(image, parent, entry.word, below, children, path);
                EntryProperties& record = trieNode->properties[id];  // an empty record for an inner word
                int64_t bound = 0;
                if ((entry.flags & image::entryNgram) != 0) {
                    NgramEntryProperties* ngram = record.ngramPropertiesOrCreate();
                    ngram->absoluteScore = image.entryScore(task.table, e);
                    bound = ngram->absoluteScore;
                }
                raiseScoreBound(trieNode, id, bound);
                const DictionaryImage::Table next = image.entryTable(entry);
                if (next.valid()) tasks.push_back({next, trieNode});
            }
        }
    }

    dictionary.scoreSums = image.scoreSums();
    dictionary.entryCounts = image.entryCounts();
    dictionary.pendingReductions.clear();
    noteTrieChange();
}

}  // namespace zyn::nlp
