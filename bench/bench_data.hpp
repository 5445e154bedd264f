// What the benchmarks share: where the development data is, and the lookup weights and key
// neighbours the replays run with.
#pragma once

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include <nlohmann/json.hpp>

#include "zynkey/zynkey.hpp"

namespace zyn::bench {

// The development data folder, shared/eval beside the source tree or else /work/shared/eval:
// the first of them that holds every file in `required`. Empty when neither does.
inline std::filesystem::path evalDir(std::initializer_list<const char*> required) {
    const std::filesystem::path candidates[] = {std::filesystem::path(ZYN_BENCH_SOURCE_DIR) / ".." / "shared" / "eval",
                                                "/work/shared/eval"};
    for (const auto& dir : candidates) {
        bool complete = std::filesystem::is_directory(dir);
        for (const char* name : required) complete = complete && std::filesystem::exists(dir / name);
        if (complete) return dir;
    }
    return {};
}

// maxCostSum 2, costIsEqual 0, costIsEqualIgnoringCase 0.25, costInsert 1,
// costInsertStartOfStr 1.4, costDelete 1, costDeleteStartOfStr 1.4, costSubstitute 1,
// costSubstituteInProximity 0.7, costSubstituteStartOfStr 1.4, costTranspose -0.3.
inline nlp::LookupWeights lookupWeights() {
    nlp::LookupWeights w;
    w.maxCostSum = 2;
    w.costIsEqual = 0;
    w.costIsEqualIgnoringCase = 0.25;
    w.costInsert = 1;
    w.costInsertStartOfStr = 1.4;
    w.costDelete = 1;
    w.costDeleteStartOfStr = 1.4;
    w.costSubstitute = 1;
    w.costSubstituteInProximity = 0.7;
    w.costSubstituteStartOfStr = 1.4;
    w.costTranspose = -0.3;
    return w;
}

// The QWERTY neighbours (both cases) of the bundled English configuration.
inline nlp::KeyProximityChecker bundledKeyProximity() {
    std::ifstream in(std::filesystem::path(ZYN_BENCH_SOURCE_DIR) / "data" / "en" / "config.json");
    nlp::KeyProximityChecker checker;
    from_json(nlohmann::json::parse(in).at("keyProximityChecker"), checker);
    return checker;
}

// Loads the bundled English configuration into `session` with a new, empty user dictionary
// (its file is not created), so that a benchmark never reads or writes the user's own. The
// configuration copy lies in a scratch folder that is removed again; the base dictionaries
// are read from the source tree.
inline void loadBundledWithoutUserData(nlp::LatinNlpSession& session, const std::string& scratchName) {
    const std::filesystem::path data = std::filesystem::path(ZYN_BENCH_DATA_DIR) / "en";
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / scratchName;
    std::filesystem::create_directories(dir);
    nlohmann::json config = nlohmann::json::parse(std::ifstream(data / "config.json"));
    nlohmann::json bases = nlohmann::json::array();
    for (const auto& base : config.at("baseDictionaries")) bases.push_back((data / base.get<std::string>()).string());
    config["baseDictionaries"] = bases;
    config["userDictionary"] = (dir / "user.zyndic").string();
    std::ofstream(dir / "config.json") << config.dump();
    session.loadConfigFromFile(dir / "config.json");
    std::filesystem::remove_all(dir);
}

}  // namespace zyn::bench
