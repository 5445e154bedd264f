// Files on disk for session tests: a fresh temporary directory per fixture, dictionary files
// and session configurations written into it.
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zyn::nlp::testing {

// The lookup costs used by the session tests: exact matches free, case differences cheap,
// one edit within the budget, two edits mostly not.
inline nlohmann::json lookupWeightsJson() {
    return {{"maxCostSum", 1.5},          {"costIsEqual", 0.0},        {"costIsEqualIgnoringCase", 0.25},
            {"costInsert", 0.5},          {"costInsertStartOfStr", 1.0}, {"costDelete", 0.5},
            {"costDeleteStartOfStr", 1.0}, {"costSubstitute", 0.75},   {"costSubstituteInProximity", 0.5},
            {"costSubstituteStartOfStr", 1.0}, {"costTranspose", 0.0}};
}

inline nlohmann::json configJson(const std::string& userDictionary, const std::vector<std::string>& baseDictionaries,
                                 int usageBonus = 5, int usageReductionOthers = 1) {
    return {{"primaryLocale", "en-US"},
            {"secondaryLocales", {"de-DE", "fr"}},
            {"baseDictionaries", baseDictionaries},
            {"userDictionary", userDictionary},
            {"predictionWeights",
             {{"lookup", lookupWeightsJson()},
              {"training", {{"usageBonus", usageBonus}, {"usageReductionOthers", usageReductionOthers}}}}},
            {"keyProximityChecker", {{"enabled", true}, {"mapping", {{"q", {"w", "a"}}, {"w", {"q", "e", "s"}}}}}}};
}

class TempDir {
  public:
    TempDir() {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("zyn-latin-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes `content` to the file `name` in the directory and returns its path as a string.
    std::string write(const std::string& name, const std::string& content) const {
        const std::filesystem::path file = path_ / name;
        std::ofstream stream(file, std::ios::out | std::ios::trunc | std::ios::binary);
        stream << content;
        stream.close();
        EXPECT_TRUE(stream) << "could not write " << file;
        return file.string();
    }

    std::string writeJson(const std::string& name, const nlohmann::json& document) const {
        return write(name, document.dump(2));
    }

    static std::string read(const std::filesystem::path& file) {
        std::ifstream stream(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    }

  private:
    std::filesystem::path path_;
};

inline const std::string dictionaryHeader =
    "#~schema: https://schemas.zynkey.org/nlp/v0~draft1/zyndic.txt\n#~encoding: utf-8\n";

}  // namespace zyn::nlp::testing
