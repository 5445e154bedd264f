#include "nlp/prediction/key_proximity_checker.hpp"

namespace zyn::nlp {

void KeyProximityChecker::reset() {
    enabled = false;
    mapping.clear();
}

bool KeyProximityChecker::isInProximityInternal(const std::string& key, const std::string& other) const {
    auto entry = mapping.find(key);
    if (entry == mapping.end()) return false;
    for (const std::string& neighbour : entry->second) {
        if (neighbour == other) return true;
    }
    return false;
}

void to_json(nlohmann::json& j, const KeyProximityChecker& checker) {
    nlohmann::json mapping = nlohmann::json::object();
    for (const auto& [key, neighbours] : checker.mapping) mapping[key] = neighbours;
    j = nlohmann::json{{"enabled", checker.enabled}, {"mapping", std::move(mapping)}};
}

// Both members are optional. "enabled" is stored before "mapping" is read, and the new map is
// read completely before it replaces the old one, so a bad "mapping" leaves the old map intact.
void from_json(const nlohmann::json& j, KeyProximityChecker& checker) {
    checker.enabled = j.value("enabled", false);
    auto mapping = j.value("mapping", std::unordered_map<std::string, std::vector<std::string>>{});
    checker.mapping = std::move(mapping);
}

}  // namespace zyn::nlp
