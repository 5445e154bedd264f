/*
 * Converts the learning settings to and from JSON, checking ranges while reading so that
 * decayedGain and the word evidence get usable numbers. A part's presence is carried by its key
 * alone: writing leaves out an empty part, and reading leaves a part empty when its key is
 * missing. A value of the wrong type or range ends the read with an nlohmann exception that points
 * at the offending value.
 */
#include "nlp/learning/learning_settings.hpp"

#include <cmath>
#include <string>

#include "nlp/prediction/json_number.hpp"

namespace zyn::nlp {

using nlohmann::json;

namespace {

[[noreturn]] void outOfRange(const json& value, const std::string& what) {
    throw json::out_of_range::create(406, "number " + value.dump() + " is out of range (" + what + ")", &value);
}

int32_t readAtLeastOne(const json& value) {
    // Goes by the JSON type, not the value: 3 passes, while 3.0 is a float and is refused.
    if (!value.is_number_integer()) {
        throw json::type_error::create(302, std::string("type must be an integer, but is ") + value.type_name(), &value);
    }
    const int32_t number = detail::jsonNumberToInt32(value);
    if (number < 1) outOfRange(value, "at least 1");
    return number;
}

}  // namespace

void to_json(json& j, const LearningSettings& settings) {
    // Without this, settings with neither part could come out as null, which from_json refuses.
    j = json::object();
    if (settings.decay) j["decay"] = json{{"halfLifeDays", settings.decay->halfLifeDays}};
    if (settings.evidence) {
        j["evidence"] = json{{"trustedUses", settings.evidence->trustedUses},
                             {"trustedDays", settings.evidence->trustedDays},
                             {"nearWordFrequency", settings.evidence->nearWordFrequency}};
    }
}

void from_json(const json& j, LearningSettings& settings) {
    if (!j.is_object()) throw json::type_error::create(302, std::string("type must be object, but is ") + j.type_name(), &j);
    // Clears a reused object first, or a part whose key is now missing would keep its earlier
    // values.
    settings.decay.reset();
    settings.evidence.reset();
    if (j.contains("decay")) {
        detail::readKey(j, "decay", "an object with halfLifeDays", [&](const json& v) {
            // Filled locally and assigned last, so a failed check leaves the part empty, not half
            // read.
            DecaySettings decay;
            detail::readKey(v, "halfLifeDays", "a positive number of days", [&](const json& days) {
                decay.halfLifeDays = detail::jsonNumberToDouble(days);
                // Zero must fail because decayedGain divides by this; infinity passes the first
                // test and needs the second.
                if (!(decay.halfLifeDays > 0) || !std::isfinite(decay.halfLifeDays)) outOfRange(days, "a positive number");
            });
            settings.decay = decay;
        });
    }
    if (j.contains("evidence")) {
        detail::readKey(j, "evidence", "an object with trustedUses, trustedDays and nearWordFrequency", [&](const json& v) {
            EvidenceSettings evidence;
            detail::readKey(v, "trustedUses", "an integer of at least 1",
                            [&](const json& n) { evidence.trustedUses = readAtLeastOne(n); });
            detail::readKey(v, "trustedDays", "an integer of at least 1",
                            [&](const json& n) { evidence.trustedDays = readAtLeastOne(n); });
            detail::readKey(v, "nearWordFrequency", "a number from 0 to 1", [&](const json& n) {
                evidence.nearWordFrequency = detail::jsonNumberToDouble(n);
                // The negated form also refuses NaN, for which both comparisons are false; 0 and 1
                // themselves pass.
                if (!(evidence.nearWordFrequency >= 0 && evidence.nearWordFrequency <= 1)) outOfRange(n, "0 to 1");
            });
            settings.evidence = evidence;
        });
    }
}

}  // namespace zyn::nlp
