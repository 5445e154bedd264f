#include "nlp/prediction/key_proximity_checker.hpp"

#include "nlp/prediction/json_number.hpp"

namespace zyn::nlp {

void KeyProximityChecker::reset() {
    enabled = false;
    mapping.clear();
}

bool KeyProximityChecker::isInProximityInternal(const std::string& key, const std::string& other) const {
    const std::vector<std::string>* neighbours = neighboursOf(key);
    if (neighbours == nullptr) return false;
    for (const std::string& neighbour : *neighbours) {
        if (neighbour == other) return true;
    }
    return false;
}

const std::vector<std::string>* KeyProximityChecker::neighboursOf(const std::string& key) const {
    auto entry = mapping.find(key);
    return entry == mapping.end() ? nullptr : &entry->second;
}

void to_json(nlohmann::json& j, const KeyProximityChecker& checker) {
    j = nlohmann::json{{"enabled", checker.enabled}, {"mapping", checker.mapping}};
}

// Both members are optional. "enabled" is stored before "mapping" is read, and the new map is
// read completely before it replaces the old one, so a bad "mapping" leaves the old map intact.
void from_json(const nlohmann::json& j, KeyProximityChecker& checker) {
    // Both keys are optional; a wrong type names the key it was found at.
    try {
        checker.enabled = j.value("enabled", false);
    } catch (const nlohmann::json::exception& error) {
        detail::rethrowAtKey(error, "enabled", "true or false");
    }
    try {
        auto mapping = j.value("mapping", std::unordered_map<std::string, std::vector<std::string>>{});
        checker.mapping = std::move(mapping);
    } catch (const nlohmann::json::exception& error) {
        detail::rethrowAtKey(error, "mapping", "an object of arrays of keys");
    }
}

}  // namespace zyn::nlp
