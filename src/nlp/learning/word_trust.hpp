// The evidence that a learned word is meant (the learning key "evidence", learning_settings.hpp):
// a word the user dictionary (slot 0) alone holds, learned with the evidence on, counts as a
// word only once the user committed it on enough different days or often enough, chose it
// explicitly, or when no much more frequent base word lies within one edit of it (so one
// committed slip, "keybaord" beside "keyboard", is not a word, while a name far from every word
// is one at once). Words without usage (learned before the key, or read from a file without
// it) and every word a base dictionary holds are trusted as before.
//
// One object serves one request: it borrows the session's dictionaries and trie and only reads
// them. The one-edit look-up is a walk of the trie and the consulted base dictionary's image
// (nlp/storage/storage_view.hpp), done only for a word without the other evidence.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "nlp/core/trie_node.hpp"
#include "nlp/dictionary/latin_dictionary.hpp"
#include "nlp/learning/learning_settings.hpp"
#include "nlp/storage/storage_view.hpp"
#include "str/str.hpp"

namespace zyn::nlp::learning {

class WordTrust {
  public:
    // `dictionaries`: the session's slots (slot 0 the user dictionary, maybe empty); `root` the
    // trie they share. All must outlive the object.
    WordTrust(const EvidenceSettings& settings, TrieNode<>* root,
              const std::vector<std::unique_ptr<LatinDictionary>>& dictionaries);

    // Whether the word of these grapheme clusters is a learned word without the evidence.
    bool isUntrusted(std::span<const std::string> clusters) const;
    // The same for a word's text.
    bool isUntrusted(const std::string& text) const;

    // Whether a base word within one edit of the clusters (a grapheme substituted, missing,
    // extra, or two neighbours swapped; letters compared ignoring case, so a case variant counts
    // too) has at least the settings' nearWordFrequency in its dictionary.
    bool nearFrequentBaseWord(std::span<const std::string> clusters) const;

  private:
    EvidenceSettings settings_;
    TrieNode<>* root_;
    const LatinDictionary* user_ = nullptr;
    // Slots 1 and up that hold a dictionary.
    std::vector<const LatinDictionary*> bases_;
    std::vector<const DictionaryImage*> images_;
    storage::View view_;
};

// Whether trusting learned words can matter at all: the evidence is on and the user dictionary
// holds usage for some word.
bool evidenceApplies(const EvidenceSettings* settings, const std::vector<std::unique_ptr<LatinDictionary>>& dictionaries);

// The trust of a session's learned words when the evidence applies (evidenceApplies), else
// nothing: every held word is then a word, as without the key.
std::optional<WordTrust> wordTrustOf(const LearningSettings& settings, TrieNode<>* root,
                                     const std::vector<std::unique_ptr<LatinDictionary>>& dictionaries);

}  // namespace zyn::nlp::learning
