/*
 * Decides whether a word held only by the user dictionary still lacks enough evidence to count as
 * a word. The constructor sorts the dictionary slots into the user's and the bases. isUntrusted
 * then rules words out step by step, from usage counts through trie records to images, and only
 * what is left reaches nearFrequentBaseWord, a search for a frequent base word one edit away.
 * wordTrustOf builds the object only when evidenceApplies finds usage to judge.
 */
#include "nlp/learning/word_trust.hpp"

#include <algorithm>

namespace zyn::nlp::learning {

namespace {

// Equal ignoring case: the str::lowercase forms are equal (single ASCII bytes folded directly).
bool equalIgnoringCase(const std::string& a, const std::string& b) {
    if (a == b) return true;
    if (a.size() == 1 && b.size() == 1) {
        const auto x = static_cast<unsigned char>(a[0]);
        const auto y = static_cast<unsigned char>(b[0]);
        // The letter test is needed because setting bit 0x20 also joins some punctuation: '['
        // (0x5B) becomes '{' (0x7B), yet the two must stay different.
        if (x < 0x80 && y < 0x80) return (x | 0x20) == (y | 0x20) && (x | 0x20) >= 'a' && (x | 0x20) <= 'z';
    }
    std::string lowerA = a;
    std::string lowerB = b;
    str::lowercase(lowerA);
    str::lowercase(lowerB);
    return lowerA == lowerB;
}

}  // namespace

WordTrust::WordTrust(const EvidenceSettings& settings, TrieNode<>* root,
                     const std::vector<std::unique_ptr<LatinDictionary>>& dictionaries)
    : settings_(settings), root_(root) {
    // user_ stays null for an empty list or an empty slot 0, and isUntrusted then answers false
    // for every word.
    if (!dictionaries.empty()) user_ = dictionaries[0].get();
    for (std::size_t slot = 1; slot < dictionaries.size(); ++slot) {
        if (dictionaries[slot] != nullptr) bases_.push_back(dictionaries[slot].get());
    }
    images_ = storage::imagesOf(dictionaries);
    view_ = storage::viewOf(bases_);
}

bool WordTrust::isUntrusted(const std::string& text) const {
    if (user_ == nullptr || user_->wordUsage.empty() || text.empty()) return false;
    UniString clusters;
    str::toUniString(text, clusters, "");
    return isUntrusted(clusters);
}

bool WordTrust::isUntrusted(std::span<const std::string> clusters) const {
    if (user_ == nullptr || user_->wordUsage.empty() || clusters.empty()) return false;
    std::string text;
    str::toStdString(clusters, text);
    const auto usage = user_->wordUsage.find(text);
    if (usage == user_->wordUsage.end()) return false;
    const WordUsage& used = usage->second;
    // Any one of the three is enough: with trustedUses at 3, a third use settles it even if all
    // three fell on one day.
    if (used.chosen || used.uses >= static_cast<uint32_t>(settings_.trustedUses) ||
        used.days >= static_cast<uint32_t>(settings_.trustedDays)) {
        return false;
    }
    const TrieNode<>* node = root_->findOrNull(clusters);
    if (node == nullptr) return false;
    const auto record = node->properties.find(user_->id);
    // A record without word data, such as one holding only n-gram data, does not make this a
    // learned word.
    if (record == node->properties.end() || !record->second.word) return false;
    // A base dictionary's record of any kind makes it a word, as for spell.
    for (const auto& [id, properties] : node->properties) {
        if (id != user_->id) return false;
    }
    // The loop above sees only records in trie nodes, so words held in images need their own
    // look-up.
    for (const DictionaryImage* image : images_) {
        if (storage::imageHolds(*image, clusters)) return false;
    }
    return nearFrequentBaseWord(clusters);
}

bool WordTrust::nearFrequentBaseWord(std::span<const std::string> clusters) const {
    const std::size_t n = clusters.size();
    if (n == 0 || bases_.empty()) return false;
    const auto frequentAt = [&](const storage::Position& p) {
        for (const LatinDictionary* dictionary : bases_) {
            // -1 stands for no word record here, so a recorded score of 0 is still measured
            // against the threshold.
            int64_t score = -1;
            if (storage::isImageDictionary(view_, dictionary)) {
                const storage::ImageRecord record = storage::imageRecordAt(view_, p);
                if (record.hasProperties) score = record.score;
            } else if (p.node != nullptr) {
                const auto entry = p.node->properties.find(dictionary->id);
                if (entry != p.node->properties.end() && entry->second.word) score = entry->second.word->absoluteScore;
            }
            if (score >= 0 && dictionary->calculateFrequency(EntryType::word(), score, 1) >= settings_.nearWordFrequency) {
                return true;
            }
        }
        return false;
    };
    // A walk with an edit budget of one: each step is a position, the typed graphemes
    // accounted for and whether the edit is spent. An explicit stack, at most n + 1 deep.
    struct Step {
        storage::Position position;
        std::size_t used;
        bool edited;
        bool atRoot;
    };
    std::vector<Step> open{{storage::rootPosition(root_, view_), 0, false, true}};
    storage::ChildCursor cursor;
    storage::ChildCursor below;
    storage::Position child;
    storage::Position grandchild;
    while (!open.empty()) {
        // Taken as a copy, since the pops and pushes below would invalidate a reference into the
        // vector.
        const Step step = open.back();
        open.pop_back();
        // The atRoot test keeps the empty path out: a one-grapheme word whose only grapheme is
        // dropped as extra ends at the root.
        if (step.used == n && !step.atRoot && frequentAt(step.position)) return true;
        const std::size_t i = step.used;
        // An unedited step at i == n goes on, so that "keyboar" can still reach "keyboard" by one
        // missing grapheme.
        if (step.edited && i >= n) continue;
        if (!step.edited && i < n) open.push_back({step.position, i + 1, true, step.atRoot});  // an extra grapheme
        cursor.start(view_, step.position);
        while (cursor.next(view_, step.position, child)) {
            const std::string& key = storage::keyOf(view_, child);
            if (isControlKey(key)) continue;
            const bool matches = i < n && equalIgnoringCase(key, clusters[i]);
            if (matches) open.push_back({child, i + 1, step.edited, false});
            if (step.edited) continue;
            // A matching child is left out because the unedited step pushed for it already covers
            // whatever this one could reach.
            if (i < n && !matches) open.push_back({child, i + 1, true, false});  // another grapheme
            open.push_back({child, i, true, false});                              // a missing grapheme
            // For "keybaord" at "keyb", i is 4: child "o" equals clusters[5] and grandchild "a"
            // equals clusters[4], so the walk resumes at 6 with "r". Equal neighbours are skipped,
            // as swapping them changes nothing.
            if (i + 1 < n && equalIgnoringCase(key, clusters[i + 1]) && !equalIgnoringCase(clusters[i], clusters[i + 1])) {
                // A second cursor is needed because the first is still partway through the
                // children of step.position.
                below.start(view_, child);  // two neighbours swapped
                while (below.next(view_, child, grandchild)) {
                    if (equalIgnoringCase(storage::keyOf(view_, grandchild), clusters[i])) {
                        open.push_back({grandchild, i + 2, true, false});
                    }
                }
            }
        }
    }
    return false;
}

bool evidenceApplies(const EvidenceSettings* settings, const std::vector<std::unique_ptr<LatinDictionary>>& dictionaries) {
    return settings != nullptr && !dictionaries.empty() && dictionaries[0] != nullptr &&
           !dictionaries[0]->wordUsage.empty();
}

std::optional<WordTrust> wordTrustOf(const LearningSettings& settings, TrieNode<>* root,
                                     const std::vector<std::unique_ptr<LatinDictionary>>& dictionaries) {
    // The first test must come first, as the dereference after it needs evidence to be set.
    if (!settings.evidence || !evidenceApplies(&*settings.evidence, dictionaries)) return std::nullopt;
    return WordTrust(*settings.evidence, root, dictionaries);
}

}  // namespace zyn::nlp::learning
