// Fuzz target: a syllable configuration and words to divide. The input is the JSON
// configuration, a NUL byte, then words separated by line feeds. A configuration either reads
// or throws one of the documented errors; every division gives syllables that concatenate to
// the word, none of them empty (an empty word gives one empty syllable).
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_support.hpp"
#include "nlp/syllables/syllable_matcher.hpp"

namespace {

zyn::nlp::SyllableMatcher& matcher() {
    // The English rules shipped with the project; the fuzzed configuration replaces them.
    static zyn::nlp::SyllableMatcher instance(ZYN_FUZZ_SOURCE_DIR "/data/syllables/en.json");
    return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::size_t end = text.find('\0');
    const std::string json = text.substr(0, end);
    const std::string words = end == std::string::npos ? std::string() : text.substr(end + 1);

    zyn::nlp::SyllableMatcherConfig config;
    try {
        zyn::nlp::from_json(nlohmann::json::parse(json, nullptr, true, false), config);
    } catch (const nlohmann::json::exception&) {
        return 0;
    } catch (const std::runtime_error&) {
        return 0;
    }
    zyn::nlp::SyllableMatcher& instance = matcher();
    instance.config = std::move(config);

    std::vector<std::string> syllables;
    std::size_t start = 0;
    while (start <= words.size()) {
        std::size_t stop = words.find('\n', start);
        if (stop == std::string::npos) stop = words.size();
        const std::string word = words.substr(start, stop - start);
        instance.divideWordIntoSyllables(word, syllables);
        std::string joined;
        for (const std::string& syllable : syllables) {
            ZYN_FUZZ_CHECK(!syllable.empty() || (word.empty() && syllables.size() == 1), "empty syllable in '" + word + "'");
            joined += syllable;
        }
        ZYN_FUZZ_CHECK(joined == word, "syllables of '" + word + "' join to '" + joined + "'");
        start = stop + 1;
    }
    return 0;
}
