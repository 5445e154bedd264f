// Fuzz target: spell and suggest with any bytes and flags on a small fixed session. The first
// four input bytes are the request flags (little-endian); the rest is split at line feeds,
// the last piece being the typed word and the pieces before it the previous words. Requests
// must not fail; spell calls a word valid exactly when its clusters lead to a record, and no
// result holds more candidates than the flags' limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "fuzz_support.hpp"
#include "nlp/latin/latin_nlp_session.hpp"

namespace {

namespace fs = std::filesystem;

const char* const header = "#~schema: https://schemas.zynkey.org/nlp/v0~draft1/zyndic.txt\n#~encoding: utf-8\n";

void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream << content;
}

// A session with a user dictionary and a base dictionary of a few words, n-grams, a hidden
// word and a shortcut, and a key proximity map. Its files live in a temporary directory that
// is removed at exit.
zyn::nlp::LatinNlpSession& session() {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "zyn-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        return fs::path(pattern);
    }();
    static zyn::nlp::LatinNlpSession instance;
    static const bool loaded = [] {
        writeFile(dir / "user.txt", std::string(header) +
                                        "[words]\nthe\t10\ncat\t5\ndog\t4\nhello\t2\ncafé\t3\n"
                                        "[ngrams]\n1,2\t3\n-2,1,3\t2\n");
        writeFile(dir / "base.txt", std::string(header) +
                                        "[words]\nthe\t50\ncat\t20\nworld\t30\nParis\t10\nsecret\t5\th\n"
                                        "helicopter\t3\nlove\t8\nnaïve\t2\nwoord\t1\tp\n"
                                        "[ngrams]\n1,2\t5\n1,3\t2\n"
                                        "[shortcuts]\nbrb\tbe right back\n");
        const nlohmann::json lookup = {{"maxCostSum", 1.5},          {"costIsEqual", 0.0},
                                       {"costIsEqualIgnoringCase", 0.25}, {"costInsert", 0.5},
                                       {"costInsertStartOfStr", 1.0}, {"costDelete", 0.5},
                                       {"costDeleteStartOfStr", 1.0}, {"costSubstitute", 0.75},
                                       {"costSubstituteInProximity", 0.5}, {"costSubstituteStartOfStr", 1.0},
                                       {"costTranspose", 0.0}};
        const nlohmann::json config = {
            {"primaryLocale", "en-US"},
            {"secondaryLocales", nlohmann::json::array()},
            {"baseDictionaries", {(dir / "base.txt").string()}},
            {"userDictionary", (dir / "user.txt").string()},
            {"predictionWeights", {{"lookup", lookup}, {"training", {{"usageBonus", 5}, {"usageReductionOthers", 1}}}}},
            {"keyProximityChecker", {{"enabled", true}, {"mapping", {{"q", {"w", "a"}}, {"w", {"q", "e", "s"}}}}}}};
        writeFile(dir / "session.json", config.dump());
        instance.loadConfigFromFile(dir / "session.json");
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(dir, ignored);
        });
        return true;
    }();
    (void)loaded;
    return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint32_t bits = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                          static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
    const zyn::nlp::SuggestionRequestFlags flags(bits);
    const std::string text(reinterpret_cast<const char*>(data) + 4, size - 4);

    std::vector<std::string> previousWords;
    std::size_t start = 0;
    for (std::size_t stop; (stop = text.find('\n', start)) != std::string::npos; start = stop + 1) {
        previousWords.push_back(text.substr(start, stop - start));
    }
    const std::string word = text.substr(start);

    zyn::nlp::LatinNlpSession& instance = session();
    const zyn::nlp::SpellingResult spelling = instance.spell(word, previousWords, flags);
    if (word.empty()) {
        ZYN_FUZZ_CHECK(spelling.suggestionAttributes == 0, "an empty word is not unspecified");
    } else {
        zyn::UniString clusters;
        zyn::str::toUniString(word, clusters, "");
        const zyn::nlp::TrieNode<>* node = instance.state.root->findOrNull(clusters);
        const bool known = node != nullptr && !node->properties.empty();
        ZYN_FUZZ_CHECK(spelling.suggestionAttributes ==
                           (known ? zyn::nlp::SpellingResult::inTheDictionary : zyn::nlp::SpellingResult::looksLikeTypo),
                       "spell's verdict on '" + word + "' disagrees with the trie");
    }
    ZYN_FUZZ_CHECK(spelling.suggestions.size() <= flags.suggestionLimit(), "spell returned too many corrections");

    std::vector<std::unique_ptr<zyn::nlp::SuggestionCandidate>> results;
    instance.suggest(word, previousWords, flags, results);
    ZYN_FUZZ_CHECK(results.size() <= flags.suggestionLimit(), "suggest returned too many candidates");
    for (const auto& candidate : results) ZYN_FUZZ_CHECK(candidate != nullptr, "null candidate");
    return 0;
}
