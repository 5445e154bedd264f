// Which keys count as near each other on the keyboard, for cheaper substitutions.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace zyn::nlp {

// A directed map from a key (one grapheme, UTF-8) to the keys near it, compared as bytes.
// Only read during requests; reset and from_json must not run while a request runs.
class KeyProximityChecker {
  public:
    bool enabled = false;
    std::unordered_map<std::string, std::vector<std::string>> mapping;

    void reset();
    // True when `mapping` lists `other` among the neighbours of `key`; ignores `enabled`.
    bool isInProximityInternal(const std::string& key, const std::string& other) const;
    // The neighbours `mapping` lists for `key`, or null; ignores `enabled`.
    const std::vector<std::string>* neighboursOf(const std::string& key) const;
};

// "enabled" (boolean, false when absent) and "mapping" (object of arrays of strings, empty
// when absent); from_json replaces the whole map.
void to_json(nlohmann::json& j, const KeyProximityChecker& checker);
void from_json(const nlohmann::json& j, KeyProximityChecker& checker);

}  // namespace zyn::nlp
