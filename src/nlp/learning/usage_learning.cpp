#include "nlp/learning/usage_learning.hpp"

#include <cmath>
#include <limits>

namespace zyn::nlp::learning {

int64_t decayedGain(LatinDictionary& dictionary, const DecaySettings& settings, int64_t bonus, int32_t day) {
    if (!dictionary.decayOrigin) dictionary.decayOrigin = day;
    double halfLives = (static_cast<double>(day) - static_cast<double>(*dictionary.decayOrigin)) / settings.halfLifeDays;
    if (halfLives > rescaleAfterHalfLives) {
        dictionary.rescaleScores(std::exp2(-halfLives));
        dictionary.decayOrigin = day;
        halfLives = 0;
    }
    // A use dated before the origin (a clock set back, a merge replaying an old change) weighs
    // less; far enough back it weighs 1 at least, like any use.
    const double gain = static_cast<double>(bonus) * std::exp2(halfLives);
    if (bonus > 0) {
        if (!(gain < static_cast<double>(std::numeric_limits<int64_t>::max()))) return std::numeric_limits<int64_t>::max();
        return std::max<int64_t>(1, std::llround(gain));
    }
    if (!(gain > static_cast<double>(std::numeric_limits<int64_t>::min()))) return std::numeric_limits<int64_t>::min();
    return std::llround(gain);
}

void noteUse(WordUsage& usage, int32_t day, bool chosen) {
    if (usage.uses == 0) {
        usage.days = 1;
    } else if (day != usage.lastDay) {
        if (usage.days < UINT32_MAX) ++usage.days;
    }
    usage.lastDay = day;
    if (usage.uses < UINT32_MAX) ++usage.uses;
    usage.chosen = usage.chosen || chosen;
}

}  // namespace zyn::nlp::learning
