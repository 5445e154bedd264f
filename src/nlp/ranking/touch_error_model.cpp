#include "nlp/ranking/touch_error_model.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "nlp/ranking/case_folding.hpp"
#include "str/str.hpp"

namespace zyn::nlp::ranking {

using detail::equalIgnoringCase;
using detail::isVowel;

namespace {

constexpr double negativeInfinity = -std::numeric_limits<double>::infinity();

}  // namespace

TouchErrorModel::TouchErrorModel(const RankingWeights& weights, const KeyProximityChecker* proximity)
    : weights_(&weights), proximity_(proximity) {}

bool TouchErrorModel::listed(const std::vector<std::string>* neighbours, const std::string& typed) {
    if (neighbours == nullptr) return false;
    for (const std::string& neighbour : *neighbours) {
        if (str::sameBytes(neighbour, typed)) return true;
    }
    return false;
}


double TouchErrorModel::substitution(const std::string& typed, const std::string& intended, bool near) const {
    if (str::sameBytes(typed, intended)) return 0.0;
    if (equalIgnoringCase(typed, intended)) {
        std::string lower = intended;
        str::lowercase(lower);
        return lower == typed ? weights_->caseLowered : weights_->caseRaised;
    }
    if (near) return weights_->substituteNeighbour;
    if (isVowel(typed) && isVowel(intended)) return weights_->substituteVowel;
    return weights_->substituteOther;
}

// Row i of the matrix is typed grapheme i, column j candidate grapheme j; cell (i, j) is the
// best log-probability of typing the first i graphemes when the first j were meant.
ErrorScore TouchErrorModel::score(std::span<const std::string> typed, std::span<const std::string* const> candidate,
                                  bool allowCompletion) {
    const RankingWeights& w = *weights_;
    const std::size_t n = typed.size();
    const std::size_t m = candidate.size();
    const std::size_t width = m + 1;
    matrix_.assign((n + 1) * width, negativeInfinity);
    // Whether each candidate grapheme lists each typed one as a neighbour (when the map is
    // enabled), looked up once per pair instead of in every cell.
    near_.assign(m * n, 0);
    if (proximity_ != nullptr && proximity_->enabled) {
        for (std::size_t j = 0; j < m; ++j) {
            const std::vector<std::string>* neighbours = proximity_->neighboursOf(*candidate[j]);
            if (neighbours == nullptr) continue;
            for (std::size_t i = 0; i < n; ++i) near_[j * n + i] = listed(neighbours, typed[i]) ? 1 : 0;
        }
    }
    // Whether candidate grapheme j (0-based) lists typed grapheme i (0-based) as a neighbour.
    const auto near = [&](std::size_t j, std::size_t i) { return near_[j * n + i] != 0; };
    const auto at = [&](std::size_t i, std::size_t j) -> double& { return matrix_[i * width + j]; };
    // An extra typed grapheme i, after candidate grapheme j (j = 0: before the first).
    const auto insertion = [&](std::size_t i, std::size_t j) {
        const std::string& t = typed[i - 1];
        double best = w.insertOther;
        if ((i >= 2 && str::sameBytes(typed[i - 2], t)) || (j >= 1 && str::sameBytes(*candidate[j - 1], t))) best = std::max(best, w.insertDoubled);
        if ((j >= 1 && near(j - 1, i - 1)) || (j < m && near(j, i - 1))) best = std::max(best, w.insertNeighbour);
        if (isVowel(t)) best = std::max(best, w.insertVowel);
        return best;
    };
    // Candidate grapheme j not typed: depends on j alone, so computed once per grapheme.
    deletions_.assign(m + 1, 0.0);
    for (std::size_t j = 1; j <= m; ++j) {
        const std::string& c = *candidate[j - 1];
        double best;
        if (c == "'" || c == "\u2019") {
            best = w.deleteApostrophe;
        } else {
            best = w.deleteLetter;
            if ((j >= 2 && str::sameBytes(*candidate[j - 2], c)) || (j < m && str::sameBytes(*candidate[j], c))) {
                best = std::max(best, w.deleteDoubled);
            }
            if (isVowel(c)) best = std::max(best, w.deleteVowel);
        }
        deletions_[j] = best;
    }
    const auto deletion = [&](std::size_t j) { return deletions_[j]; };

    at(0, 0) = 0.0;
    for (std::size_t j = 1; j <= m; ++j) at(0, j) = at(0, j - 1) + deletion(j);
    for (std::size_t i = 1; i <= n; ++i) {
        at(i, 0) = at(i - 1, 0) + insertion(i, 0);
        for (std::size_t j = 1; j <= m; ++j) {
            double best = at(i - 1, j - 1) + substitution(typed[i - 1], *candidate[j - 1], near(j - 1, i - 1));
            best = std::max(best, at(i - 1, j) + insertion(i, j));
            best = std::max(best, at(i, j - 1) + deletion(j));
            if (i >= 2 && j >= 2 && str::sameBytes(typed[i - 1], *candidate[j - 2]) && str::sameBytes(typed[i - 2], *candidate[j - 1]) &&
                !str::sameBytes(typed[i - 1], typed[i - 2])) {
                best = std::max(best, at(i - 2, j - 2) + w.transpose);
            }
            at(i, j) = best;
        }
    }

    ErrorScore result{at(n, m), false};
    if (allowCompletion && n > 0) {
        for (std::size_t j = 1; j < m; ++j) {
            const double completion =
                at(n, j) + w.completionBase + w.completionPerLetter * static_cast<double>(m - j);
            if (completion > result.logProbability) result = {completion, true};
        }
    }
    return result;
}

}  // namespace zyn::nlp::ranking
