// The frequency tables of LatinDictionary: per entry type, the sum of the scores and the number
// of entries, from which a frequency costs two map lookups; and the recalculations that apply
// the pending reductions that training leaves for all other entries of a type.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "nlp/core/algorithms.hpp"
#include "nlp/core/ngrams.hpp"
#include "nlp/core/score_bounds.hpp"
#include "nlp/dictionary/latin_dictionary.hpp"
#include "nlp/dictionary/score_arithmetic.hpp"

namespace zyn::nlp {
namespace {

// The records of dictionary `id` with their n-gram levels, exactly those that forEachEntry
// reports, but without spelling out their words: a record's level is one more than the
// number of separators above it, a separator is entered only below a node that holds a
// record, and nothing is copied per node. For walks that need no words, such as the
// recalculation that ends every load.
template <class Action>
void forEachRecordWithLevel(TrieNode<>* root, signed char id, Action&& action) {
    struct Frame {
        TrieNode<>* node;
        std::size_t next;
        int level;
    };
    std::vector<Frame> stack{{root, 0, 1}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.node->children.size()) {
            stack.pop_back();
            continue;
        }
        TrieNode<>* child = frame.node->children[frame.next++].get();
        const int level = frame.level;  // `frame` may dangle once the stack grows
        if (child->key == ngramSeparator) continue;
        bool continuations = false;
        if (!child->properties.empty()) {
            auto record = child->properties.find(id);
            if (record != child->properties.end()) {
                action(level, record->second);
                continuations = true;
            }
        }
        stack.push_back({child, 0, level});
        if (continuations) {
            if (TrieNode<>* separator = child->findChild(ngramSeparator)) stack.push_back({separator, 0, level + 1});
        }
    }
}

}  // namespace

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

void LatinDictionary::recalculateAllFrequencyScores() { rescaleScores(1.0); }

void LatinDictionary::rescaleScores(double factor) {
    // A dictionary mapped from an image: its entries and their tables are the image's, and it is
    // never trained, so nothing is pending and there is nothing to recalculate (a walk of the
    // trie would find none of its entries and empty the tables).
    if (image != nullptr) return;
    const bool scaling = factor != 1.0;
    const auto scaled = [&](int64_t score) {
        if (!scaling) return score;
        const double value = std::round(static_cast<double>(score) * factor);
        if (!(value < 9.2e18)) return std::numeric_limits<int64_t>::max();
        return static_cast<int64_t>(value);
    };
    std::map<EntryType, int64_t> sums;
    std::map<EntryType, int64_t> counts;
    const int64_t wordReduction = detail::valueOrZero(pendingReductions, EntryType::word());
    const int64_t shortcutReduction = detail::valueOrZero(pendingReductions, EntryType::shortcut());

    auto apply = [&](int64_t& score, EntryType type, int64_t reduction) {
        const int64_t reduced = std::max<int64_t>(0, detail::wrappingSub(score, reduction));
        score = type == EntryType::shortcut() ? reduced : scaled(reduced);
        int64_t& sum = sums[type];
        sum = detail::wrappingAdd(sum, score);
        counts[type] += 1;
    };

    forEachRecordWithLevel(root.get(), id, [&](int level, EntryProperties& record) {
        if (level == 1) {
            if (record.word) apply(record.word->absoluteScore, EntryType::word(), wordReduction);
            if (record.shortcut) apply(record.shortcut->absoluteScore, EntryType::shortcut(), shortcutReduction);
        } else if (level >= 2 && record.ngram) {
            const EntryType type = EntryType::ngram(level);
            apply(record.ngram->absoluteScore, type, detail::valueOrZero(pendingReductions, type));
        }
    });

    scoreSums = std::move(sums);
    entryCounts = std::move(counts);
    pendingReductions.clear();
    // The reductions lowered scores: data cached from the trie is stale.
    noteTrieChange();
    // Scores set from outside the library since the bounds were exact get covered again.
    ensureScoreBoundsTrusted(root.get());
}

void LatinDictionary::recalculateFrequencyScores(EntryType type) {
    if (image != nullptr) return;  // as in recalculateAllFrequencyScores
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
    noteTrieChange();
    ensureScoreBoundsTrusted(root.get());
}

}  // namespace zyn::nlp
