// The parameters of the noisy-channel ranking of suggestions: an error model of touch typing
// and a back-off language model over the dictionaries' words and n-grams. Every value is a
// natural-log probability (or a log-probability factor), so scores are added, never multiplied.
#pragma once

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

namespace zyn::nlp {

// The optional key "commitPolicy" of the ranking (nlp/ranking/commit_policy.hpp): the typed
// word kept as a choice and what an auto-commit needs besides its posterior.
struct CommitPolicyWeights {
    // The score (a log-probability, as the candidates' scores) of the typed word as a
    // candidate when no dictionary knows it.
    double typedWordScore = 0;
    // An auto-commit needs log P(typed | candidate) at least this.
    double minErrorLogProbability = 0;
    // An auto-commit needs the candidate within this many edits of the typed word (0 to 255).
    int32_t maxEdits = 0;
};

// The optional key "candidateSearch" of the ranking (nlp/ranking/candidate_search.hpp): the
// candidates come from the ranking's own best-first search over the dictionaries instead of the
// lookup's budget walk.
struct CandidateSearchWeights {
    // Only candidates scoring at most this much below the best one are looked for (a posterior
    // at most exp(-margin) of the best one's): the pool may hold fewer candidates.
    double margin = 0;
    // Paths expanded per request at most (0: no limit): what a request costs at worst. A search
    // that reaches it hands out the best candidates found so far.
    int32_t maxExpansions = 0;
};

struct RankingWeights {
    // Off: requests rank as the search does, as if the weights were absent.
    bool enabled = false;

    // The search is asked for max(limit * candidateFactor, candidateMinimum) candidates (at
    // most 255), which are then scored by the model; the best `limit` go to the caller.
    int32_t candidateFactor = 4;
    int32_t candidateMinimum = 24;

    // log P(typed | candidate): one term per edit of the cheapest alignment of the typed
    // graphemes with the candidate's (0 for an equal grapheme). Where several kinds of an
    // extra or a missing letter apply, the likeliest counts.
    double substituteNeighbour = 0;  // a key next to the intended one (key-proximity map)
    double substituteOther = 0;      // any other key
    double substituteVowel = 0;      // a vowel for another vowel (spelling by ear: seperate)
    double caseLowered = 0;          // the letter in lower case where upper case was meant (i)
    double caseRaised = 0;           // the letter in upper case where lower case was meant
    double insertDoubled = 0;        // an extra letter equal to the one typed before it
    double insertNeighbour = 0;      // an extra letter next to an intended neighbour key
    double insertOther = 0;          // any other extra letter
    double insertVowel = 0;          // an extra vowel (spelling by ear: channeles)
    double deleteLetter = 0;         // a missing letter
    double deleteVowel = 0;          // a missing vowel (displayd)
    double deleteDoubled = 0;        // the second of a doubled letter missing
    double deleteApostrophe = 0;     // a missing apostrophe (dont, im)
    double transpose = 0;            // two neighbouring letters swapped

    // A completion (the typed letters match a proper prefix of the candidate): the user is
    // still typing it. completionBase once, completionPerLetter per letter not typed yet.
    double completionBase = 0;
    double completionPerLetter = 0;

    // log P(candidate | previous words), stupid back-off: the longest context that has the
    // candidate gives count(context, candidate) / count(context, any); each level skipped adds
    // `backoff`, down to the candidate's own relative frequency. Multiplied by lmWeight.
    double backoff = 0;
    double lmWeight = 1;

    // Added to the typed word itself when it is a word: what is typed is usually meant.
    double typedWordBonus = 0;

    // A correction (not a completion) other than the typed word is marked eligible for
    // auto-commit when its posterior reaches autoCommitPosterior.
    double autoCommitPosterior = 1;

    // Absent: the typed word is a candidate only when it is a word, and an auto-commit needs
    // the posterior alone.
    std::optional<CommitPolicyWeights> commitPolicy;
    // Absent: the candidates are the lookup's (its budget walk, the words one edit away and the
    // context's continuations), scored by the model.
    std::optional<CandidateSearchWeights> candidateSearch;
    // A typed token with a digit or without a letter (a number, a price, a symbol) is only
    // completed: its candidates are the words that begin with it, and a spelling request gets
    // no corrections for it. Off: such tokens are corrected as words are (a digit typed on a
    // number row is no slip of a letter, so a keyboard wants this on).
    bool onlyCompleteNumbersAndSymbols = false;
};

// Reads "enabled" and every other field by its name; all are required but "commitPolicy" and
// "candidateSearch", whose fields are all required when they are present, and the boolean
// "onlyCompleteNumbersAndSymbols" (false when absent, written only when true).
void to_json(nlohmann::json& j, const RankingWeights& weights);
void from_json(const nlohmann::json& j, RankingWeights& weights);

}  // namespace zyn::nlp
