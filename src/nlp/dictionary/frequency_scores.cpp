// The frequency tables of LatinDictionary: per entry type, the sum of the scores and the number
// of entries, from which a frequency costs two map lookups; and the recalculations that apply
// the pending reductions that training leaves for all other entries of a type.
#include <algorithm>

#include "nlp/core/algorithms.hpp"
#include "nlp/core/ngrams.hpp"
#include "nlp/dictionary/latin_dictionary.hpp"
#include "nlp/dictionary/score_arithmetic.hpp"

namespace zyn::nlp {

double LatinDictionary::calculateFrequency(EntryType type, int64_t absoluteScore, int64_t smoothing) const {
    const int64_t total = detail::valueOrZero(scoreSums, type);
    const int64_t count = detail::valueOrZero(entryCounts, type);
    const int64_t numerator = detail::wrappingAdd(absoluteScore, smoothing);
    const int64_t denominator = detail::wrappingAdd(total, detail::wrappingMul(count, smoothing));
    // No test for a zero denominator: the quotient is then infinite (or NaN for 0 / 0).
    return static_cast<double>(numerator) / static_cast<double>(denominator);
}

void LatinDictionary::forEachEntry(
    const std::function<void(std::span<const UniString>, int, TrieNode<>*, EntryProperties*)>& action) {
    std::vector<std::vector<std::string>> ngramBuffer;
    algorithms::ranges::forEachEntryInternal(root.get(), id, -1, -1, 1, ngramBuffer, action);
}

void LatinDictionary::recalculateAllFrequencyScores() {
    std::map<EntryType, int64_t> sums;
    std::map<EntryType, int64_t> counts;
    const int64_t wordReduction = detail::valueOrZero(pendingReductions, EntryType::word());
    const int64_t shortcutReduction = detail::valueOrZero(pendingReductions, EntryType::shortcut());

    auto apply = [&](int64_t& score, EntryType type, int64_t reduction) {
        const int64_t reduced = std::max<int64_t>(0, detail::wrappingSub(score, reduction));
        score = reduced;
        int64_t& sum = sums[type];
        sum = detail::wrappingAdd(sum, reduced);
        counts[type] += 1;
    };

    forEachEntry([&](std::span<const UniString>, int level, TrieNode<>*, EntryProperties* record) {
        if (level == 1) {
            if (record->word) apply(record->word->absoluteScore, EntryType::word(), wordReduction);
            if (record->shortcut) apply(record->shortcut->absoluteScore, EntryType::shortcut(), shortcutReduction);
        } else if (level >= 2 && record->ngram) {
            const EntryType type = EntryType::ngram(level);
            apply(record->ngram->absoluteScore, type, detail::valueOrZero(pendingReductions, type));
        }
    });

    scoreSums = std::move(sums);
    entryCounts = std::move(counts);
    pendingReductions.clear();
}

void LatinDictionary::recalculateFrequencyScores(EntryType type) {
    const int64_t reduction = detail::valueOrZero(pendingReductions, type);
    int64_t sum = 0;
    int64_t count = 0;
    auto apply = [&](int64_t& score) {
        score = std::max<int64_t>(0, detail::wrappingSub(score, reduction));
        sum = detail::wrappingAdd(sum, score);
        ++count;
    };

    if (type == EntryType::word()) {
        algorithms::words::forEachWord(root.get(), id,
                                       [&](std::span<const std::string>, TrieNode<>*, WordEntryProperties* word) {
                                           apply(word->absoluteScore);
                                       });
    } else if (type == EntryType::shortcut()) {
        algorithms::shortcuts::forEachShortcut(
            root.get(), id,
            [&](std::span<const std::string>, TrieNode<>*, ShortcutEntryProperties* shortcut) {
                apply(shortcut->absoluteScore);
            });
    } else if (type.value >= 2) {
        algorithms::ngrams::forEachNgram(
            root.get(), id, type.value, type.value,
            [&](std::span<const std::vector<std::string>>, EntryType, TrieNode<>*, NgramEntryProperties* ngram) {
                apply(ngram->absoluteScore);
            });
    }
    // Any other type (0, below -1) walks nothing but is still set, as for a type without entries.
    scoreSums[type] = sum;
    entryCounts[type] = count;
    pendingReductions[type] = 0;
}

}  // namespace zyn::nlp
