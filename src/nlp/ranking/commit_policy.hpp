// What the ranking does with its scored candidates before they reach the strip: the evidence of
// learned words (nlp/learning/word_trust.hpp), the typed word kept as a choice, and the decision
// to mark the first candidate for auto-commit. Functions over the scored candidates alone, so
// that whatever search proposes and scores the candidates calls the same ones.
//
// With the key "commitPolicy" of the ranking (CommitPolicyWeights):
// - The typed word, when it is not a known word (not running text of held words, or a learned
//   word without the evidence), is a candidate of its own with the score typedWordScore, marked
//   as the typed word, and always among the candidates handed out: the strip can offer to keep
//   it. Its posterior counts against the others, so that a correction far from what was typed
//   wins less of the posterior than it did among poor candidates alone.
// - Auto-commit also needs the error model to find the typing plausible (log P(typed | candidate)
//   at least minErrorLogProbability), the candidate within maxEdits edits of the typed word
//   (graphemes, case aside), and a typed word without a digit.
// With the evidence (a trust given): a learned word without it is never auto-committed to, is not
// a known word when typed, is dropped as a correction, and as a completion ranks below every
// candidate within one edit of it that is trusted.
//
// Thread safety: pure functions of their arguments.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "nlp/ranking/ranking_weights.hpp"

namespace zyn::nlp::ranking {

// One scored candidate of a request, as the ranking scored it.
struct RankedCandidate {
    std::string text;
    // log P(typed | candidate) + lmWeight * log P(candidate | context) (+ bonuses).
    double score = 0;
    // log P(typed | candidate) alone (0 with nothing typed).
    double errorLogProbability = 0;
    // The typed letters are a proper prefix of it: the user may still be typing it.
    bool isCompletion = false;
    // Exactly the typed graphemes.
    bool isTyped = false;
    // The typed graphemes with capitals lowered (a capital the user typed is meant).
    bool lowersTyped = false;
    // A learned word without the evidence (set by the caller from the trust).
    bool isUntrusted = false;
    // Offered as the typed word, to keep what was typed (set by prepareCandidates).
    bool isTypedWord = false;
};

// What the policy needs to know of the request.
struct CommitContext {
    // The typed graphemes and their text.
    std::span<const std::string> typed;
    std::string typedText;
    // Whether the typed word is a known word: held (and trusted), a possessive or compound of
    // held words.
    bool typedIsKnown = false;
    // Completions are asked for (suggest); otherwise corrections only (spell).
    bool completions = true;
};

// Applies the evidence and adds the typed word as a choice (see above), before the candidates
// are sorted: may drop candidates, lower scores and append the typed word's candidate.
// `policy` may be null (no key "commitPolicy"); `evidence` says whether isUntrusted was set.
void prepareCandidates(std::vector<RankedCandidate>& candidates, const CommitContext& context,
                       const CommitPolicyWeights* policy, bool evidence);

// Which of the candidates, sorted best first, are handed out and in which order: the first
// `limit`; when `firstCommits` (the first is eligible for auto-commit, which would replace what
// was typed), a typed word's candidate (isTypedWord) further down takes the last place, so that
// the strip can offer to keep it. Otherwise it ranks by its score like any candidate, and a
// prefix still being typed leaves the places to the completions.
std::vector<std::size_t> stripOrder(std::span<const RankedCandidate> sorted, std::size_t limit, bool firstCommits);

// Whether the first candidate, with this posterior, is eligible for auto-commit.
bool isEligibleForAutoCommit(const RankedCandidate& first, double posterior, const CommitContext& context,
                             const RankingWeights& weights);

// The edits between two grapheme sequences (optimal string alignment: substitutions, insertions,
// deletions, swaps of neighbours), graphemes compared ignoring case.
std::size_t editsIgnoringCase(std::span<const std::string> a, std::span<const std::string> b);

// Whether the text holds a decimal digit (of any script).
bool holdsDigit(const std::string& text);

}  // namespace zyn::nlp::ranking
