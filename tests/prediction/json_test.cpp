// The JSON forms of the lookup weights, the key proximity checker and the suggestion candidate.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "zynkey/zynkey.hpp"

namespace zyn::nlp {
namespace {

using nlohmann::json;

// Checks how three value types convert to and from JSON: which JSON types each key accepts, which
// exception a bad or absent key raises, and what the target holds after a failed read. The failure
// tests for weights and candidates start from a complete document and break one key. Reads go
// through get, which builds a new object, or through from_json on an existing object when the test
// must see what a failed read left behind. One test exercises the proximity lookup without JSON.
json fullWeights() {
    // Signed integers, an unsigned one (1u) and floats are mixed here, which nlohmann::json stores
    // as distinct number types; the reading test depends on that mix.
    return json{{"maxCostSum", 2.5},      {"costIsEqual", 0},           {"costIsEqualIgnoringCase", 0.25},
                {"costInsert", 1},        {"costInsertStartOfStr", 1.5}, {"costDelete", 1u},
                {"costDeleteStartOfStr", 2}, {"costSubstitute", -1.0},  {"costSubstituteInProximity", 0.5},
                {"costSubstituteStartOfStr", 1.25}, {"costTranspose", 0.75}};
}

// The message of an exception thrown by `action`, or "" when it throws nothing.
template <class E, class F>
std::string messageOf(F action) {
    // Only E and types derived from it are caught. Any other exception escapes and fails the test,
    // so each call checks the exception type as well as the text.
    try {
        action();
    } catch (const E& e) {
        return e.what();
    }
    return "";
}

TEST(LookupWeightsJsonTest, ReadsEveryNumberAndWritesFloats) {
    const LookupWeights w = fullWeights().get<LookupWeights>();
    EXPECT_EQ(w.maxCostSum, 2.5);
    EXPECT_EQ(w.costInsert, 1.0);
    EXPECT_EQ(w.costDelete, 1.0);
    // A negative cost is read as it stands, neither rejected nor clamped.
    EXPECT_EQ(w.costSubstitute, -1.0);
    EXPECT_EQ(w.costTranspose, 0.75);
    const json written = w;
    ASSERT_EQ(written.size(), 11u);
    // costInsert came in as the integer 1 but is written as the float 1.0, so a round trip
    // normalizes the number type.
    for (const auto& [key, value] : written.items()) EXPECT_TRUE(value.is_number_float()) << key;
    EXPECT_EQ(written.get<LookupWeights>().costSubstituteStartOfStr, 1.25);
}

TEST(LookupWeightsJsonTest, Failures) {
    {
        json j = fullWeights();
        j["costTranspose"] = true;
        EXPECT_EQ(messageOf<json::type_error>([&] { (void)j.get<LookupWeights>(); }),
                  "[json.exception.type_error.302] type must be number, but is boolean at /costTranspose (expected a number)");
        j["costTranspose"] = "1";
        EXPECT_EQ(messageOf<json::type_error>([&] { (void)j.get<LookupWeights>(); }),
                  "[json.exception.type_error.302] type must be number, but is string at /costTranspose (expected a number)");
    }
    {
        json j = fullWeights();
        // An absent key raises out_of_range rather than type_error, but the message still ends
        // with the key's path.
        j.erase("maxCostSum");
        EXPECT_EQ(messageOf<json::out_of_range>([&] { (void)j.get<LookupWeights>(); }),
                  "[json.exception.out_of_range.403] key 'maxCostSum' not found at /maxCostSum (expected a number)");
    }
    {
        // Filled in place: the keys before the failing one keep their new values.
        json j = fullWeights();
        j.erase("costDelete");
        LookupWeights w;
        // 42 occurs nowhere in fullWeights, so finding it afterwards proves that neither the
        // missing key nor one read after it was written.
        w.costDelete = 42;
        w.costSubstitute = 42;
        EXPECT_THROW(from_json(j, w), json::out_of_range);
        EXPECT_EQ(w.maxCostSum, 2.5);
        EXPECT_EQ(w.costInsertStartOfStr, 1.5);
        EXPECT_EQ(w.costDelete, 42);
        EXPECT_EQ(w.costSubstitute, 42);
    }
}

TEST(KeyProximityCheckerTest, LookupIsDirectedAndByBytes) {
    KeyProximityChecker c;
    c.mapping["q"] = {"w", "a", "w"};
    c.mapping["e"] = {};
    EXPECT_TRUE(c.isInProximityInternal("q", "w"));
    EXPECT_TRUE(c.isInProximityInternal("q", "a"));
    // An entry for "q" implies nothing about "w", which has no entry of its own and so gives
    // false.
    EXPECT_FALSE(c.isInProximityInternal("w", "q"));
    EXPECT_FALSE(c.isInProximityInternal("Q", "w"));
    EXPECT_FALSE(c.isInProximityInternal("q", "W"));
    EXPECT_FALSE(c.isInProximityInternal("e", ""));
    // The lookup itself does not look at `enabled`.
    EXPECT_FALSE(c.enabled);
}

TEST(KeyProximityCheckerTest, JsonFormAndDefaults) {
    KeyProximityChecker c;
    c.enabled = true;
    c.mapping["x"] = {"y"};
    // Absent keys are not errors here, unlike in the weights: both fields fall back to their
    // defaults instead of keeping their old values.
    from_json(json::object(), c);
    EXPECT_FALSE(c.enabled);
    EXPECT_TRUE(c.mapping.empty());

    c.mapping["old"] = {"entry"};
    from_json(json::parse(R"({"enabled": true, "mapping": {"q": ["w", "a"], "w": []}})"), c);
    EXPECT_TRUE(c.enabled);
    // A size of 2 shows that the mapping was replaced, not merged: "old" is gone.
    ASSERT_EQ(c.mapping.size(), 2u);
    EXPECT_EQ(c.mapping.at("q"), (std::vector<std::string>{"w", "a"}));
    EXPECT_TRUE(c.mapping.at("w").empty());

    EXPECT_EQ(json(c), json::parse(R"({"enabled": true, "mapping": {"q": ["w", "a"], "w": []}})"));
    c.reset();
    EXPECT_EQ(json(c).dump(), R"({"enabled":false,"mapping":{}})");
}

TEST(KeyProximityCheckerTest, JsonFailures) {
    KeyProximityChecker c;
    c.mapping["keep"] = {"me"};
    // This is a JSON string value, not parsed text; a document that is not an object is refused.
    EXPECT_THROW(from_json(json("text"), c), json::type_error);
    EXPECT_THROW(from_json(json::parse(R"({"enabled": 1})"), c), json::type_error);
    // "enabled" is set before "mapping" fails; the old mapping survives.
    for (const char* bad : {R"({"enabled": true, "mapping": [["q", ["w"]]]})", R"({"enabled": true, "mapping": {"q": "w"}})",
                            R"({"enabled": true, "mapping": {"q": [1]}})"}) {
        SCOPED_TRACE(bad);
        // Cleared on each pass so that the check below proves this document set it again. In the
        // last document the error sits inside the list of "q", so a half-read mapping must not
        // reach the checker either.
        c.enabled = false;
        EXPECT_THROW(from_json(json::parse(bad), c), json::type_error);
        EXPECT_TRUE(c.enabled);
        ASSERT_EQ(c.mapping.size(), 1u);
        EXPECT_EQ(c.mapping.at("keep"), std::vector<std::string>{"me"});
    }
}

json fullCandidate() {
    return json{{"text", "hello"},
                {"secondaryText", "hi"},
                {"confidence", 0.5},
                {"isEligibleForAutoCommit", true},
                {"isEligibleForUserRemoval", false}};
}

TEST(SuggestionCandidateJsonTest, RoundTrip) {
    // The two flags differ, so swapping them in either direction of the conversion would show up.
    const SuggestionCandidate original("héllo", "x", 0.75, false, true);
    const json j = original;
    EXPECT_TRUE(j.at("confidence").is_number_float());
    const SuggestionCandidate read = j.get<SuggestionCandidate>();
    EXPECT_EQ(read.text, "héllo");
    EXPECT_EQ(read.secondaryText, "x");
    EXPECT_EQ(read.confidence, 0.75);
    EXPECT_FALSE(read.isEligibleForAutoCommit);
    EXPECT_TRUE(read.isEligibleForUserRemoval);

    json integer = fullCandidate();
    // An integer confidence is accepted and becomes 1.0, whereas a boolean is refused in the
    // failure cases below.
    integer["confidence"] = 1;
    EXPECT_EQ(integer.get<SuggestionCandidate>().confidence, 1.0);
}

TEST(SuggestionCandidateJsonTest, Failures) {
    struct Case {
        const char* key;
        json value;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"confidence", true, "[json.exception.type_error.302] type must be number, but is boolean"},
        {"isEligibleForAutoCommit", 1, "[json.exception.type_error.302] type must be boolean, but is number"},
        {"text", 3, "[json.exception.type_error.302] type must be string, but is number"},
    };
    // Messages are compared whole; unlike those of the weights, they carry no key path.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        json j = fullCandidate();
        j[c.key] = c.value;
        EXPECT_EQ(messageOf<json::type_error>([&] { (void)j.get<SuggestionCandidate>(); }), c.message);
    }
    json missing = fullCandidate();
    // This key is read after the three fields checked below, so they already hold the document's
    // values when the read throws.
    missing.erase("isEligibleForUserRemoval");
    SuggestionCandidate target;
    EXPECT_EQ(messageOf<json::out_of_range>([&] { from_json(missing, target); }),
              "[json.exception.out_of_range.403] key 'isEligibleForUserRemoval' not found");
    // Fields read before the failure keep their new values.
    EXPECT_EQ(target.text, "hello");
    EXPECT_EQ(target.confidence, 0.5);
    EXPECT_TRUE(target.isEligibleForAutoCommit);
}

}  // namespace
}  // namespace zyn::nlp
