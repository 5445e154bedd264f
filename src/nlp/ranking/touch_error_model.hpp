// The error model of touch typing: log P(typed | candidate) from the cheapest alignment of the
// typed graphemes with the candidate's over the edits a touch keyboard makes (see
// RankingWeights).
//
// Thread safety: an object belongs to one request.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "nlp/prediction/key_proximity_checker.hpp"
#include "nlp/ranking/ranking_weights.hpp"

namespace zyn::nlp::ranking {

struct ErrorScore {
    // log P(typed | candidate), at most 0.
    double logProbability = 0;
    // The best reading is that the user is still typing the candidate.
    bool isCompletion = false;
};

// log P(typed | candidate) from the cheapest alignment of the two grapheme sequences over the
// edits of a touch keyboard (see RankingWeights). Keeps its alignment matrix between calls, so
// scoring the candidates of one request allocates once.
class TouchErrorModel {
  public:
    TouchErrorModel(const RankingWeights& weights, const KeyProximityChecker* proximity);

    // `candidate` holds pointers to the candidate's graphemes. With `allowCompletion`, the
    // typed graphemes may also match a proper prefix of the candidate, charged as a completion.
    ErrorScore score(std::span<const std::string> typed, std::span<const std::string* const> candidate,
                     bool allowCompletion);

  private:
    // Whether `typed` is among `neighbours` (an intended key's, or null for none).
    static bool listed(const std::vector<std::string>* neighbours, const std::string& typed);
    // `near`: the intended key lists `typed` as a neighbour.
    double substitution(const std::string& typed, const std::string& intended, bool near) const;

    const RankingWeights* weights_;
    const KeyProximityChecker* proximity_;
    std::vector<double> matrix_;
    // For the current score(): near_[j * n + i], whether candidate grapheme j lists typed
    // grapheme i as a neighbour in the key-proximity map (both counted from 0); deletions_[j],
    // the cost of leaving out candidate grapheme j (counted from 1).
    std::vector<unsigned char> near_;
    std::vector<double> deletions_;
};

}  // namespace zyn::nlp::ranking
