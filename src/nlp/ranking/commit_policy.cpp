#include "nlp/ranking/commit_policy.hpp"

#include <algorithm>
#include <cmath>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "nlp/ranking/case_folding.hpp"
#include "str/str.hpp"

namespace zyn::nlp::ranking {

namespace {

// How far below the trusted candidates close to it an untrusted learned word ranks: half their
// posterior at most.
const double belowCloseWords = std::log(2.0);

UniString clustersOf(const std::string& text) {
    UniString clusters;
    str::toUniString(text, clusters, "");
    return clusters;
}

}  // namespace

std::size_t editsIgnoringCase(std::span<const std::string> a, std::span<const std::string> b) {
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    // Three rows of the distance matrix (a swap reads two rows back).
    std::vector<std::size_t> before(m + 1), previous(m + 1), current(m + 1);
    for (std::size_t j = 0; j <= m; ++j) previous[j] = j;
    for (std::size_t i = 1; i <= n; ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= m; ++j) {
            const bool same = detail::equalIgnoringCase(a[i - 1], b[j - 1]);
            std::size_t best = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (same ? 0 : 1)});
            if (i > 1 && j > 1 && detail::equalIgnoringCase(a[i - 1], b[j - 2]) &&
                detail::equalIgnoringCase(a[i - 2], b[j - 1])) {
                best = std::min(best, before[j - 2] + 1);
            }
            current[j] = best;
        }
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[m];
}

bool holdsDigit(const std::string& text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && u_isdigit(c)) return true;
    }
    return false;
}

void prepareCandidates(std::vector<RankedCandidate>& candidates, const CommitContext& context,
                       const CommitPolicyWeights* policy, bool evidence) {
    if (evidence) {
        // Corrections to a word that is not trusted yet are no corrections; the typed word
        // itself and completions stay, below the trusted words close to them.
        // Spell asks for corrections alone: the typed word is none of them.
        std::erase_if(candidates, [&](const RankedCandidate& c) {
            if (!c.isUntrusted) return false;
            if (!context.completions) return true;
            return !c.isCompletion && !c.isTyped && !c.lowersTyped;
        });
        std::vector<UniString> clusters(candidates.size());
        for (std::size_t i = 0; i < candidates.size(); ++i) clusters[i] = clustersOf(candidates[i].text);
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (!candidates[i].isUntrusted) continue;
            double cap = candidates[i].score;
            for (std::size_t k = 0; k < candidates.size(); ++k) {
                if (k == i || candidates[k].isUntrusted) continue;
                if (editsIgnoringCase(clusters[i], clusters[k]) <= 1) {
                    cap = std::min(cap, candidates[k].score - belowCloseWords);
                }
            }
            candidates[i].score = cap;
        }
    }
    if (policy == nullptr || context.typed.empty()) return;
    const auto typed = std::find_if(candidates.begin(), candidates.end(), [](const RankedCandidate& c) { return c.isTyped; });
    if (context.typedIsKnown) {
        if (typed != candidates.end()) typed->isTypedWord = true;
        return;
    }
    // Not a known word: spell offers corrections only, suggest keeps the typed word as a
    // choice with the score of an unknown word (a learned word without the evidence included:
    // its own frequency does not count for it).
    if (!context.completions) return;
    if (typed != candidates.end()) {
        typed->score = policy->typedWordScore;
        typed->isTypedWord = true;
        return;
    }
    RankedCandidate own;
    own.text = context.typedText;
    own.score = policy->typedWordScore;
    own.isTyped = true;
    own.isTypedWord = true;
    candidates.push_back(std::move(own));
}

std::vector<std::size_t> stripOrder(std::span<const RankedCandidate> sorted, std::size_t limit, bool firstCommits) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < sorted.size() && i < limit; ++i) order.push_back(i);
    if (!firstCommits || limit < 2 || sorted.size() <= limit) return order;
    for (std::size_t i = limit; i < sorted.size(); ++i) {
        if (sorted[i].isTypedWord) {
            order.back() = i;
            break;
        }
    }
    return order;
}

bool isEligibleForAutoCommit(const RankedCandidate& first, double posterior, const CommitContext& context,
                             const RankingWeights& weights) {
    if (context.typed.empty() || context.typedIsKnown) return false;
    // Never in place of the typed word: a completion, the typed word itself, and the typed word
    // in lower case (a capital the user typed is meant: a name, a sentence start).
    if (first.isCompletion || first.isTyped || first.lowersTyped || first.isTypedWord) return false;
    if (posterior < weights.autoCommitPosterior) return false;
    if (first.isUntrusted) return false;
    if (!weights.commitPolicy) return true;
    const CommitPolicyWeights& policy = *weights.commitPolicy;
    if (first.errorLogProbability < policy.minErrorLogProbability) return false;
    if (holdsDigit(context.typedText)) return false;
    const UniString candidate = clustersOf(first.text);
    return editsIgnoringCase(context.typed, candidate) <= static_cast<std::size_t>(std::max(0, policy.maxEdits));
}

}  // namespace zyn::nlp::ranking
