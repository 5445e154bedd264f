// Fuzz target: training any words. The input's first byte chooses the n-gram level (1 to 4),
// the second the byte that ends a word, the third the byte that ends a sentence; the rest is
// the text. Every dictionary built by training must save to a text that loads back to the
// same content, and from then on save and load without change.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "nlp/latin/latin_nlp_session.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const int level = 1 + (data[0] & 3);
    const char wordEnd = static_cast<char>(data[1]);
    const char sentenceEnd = static_cast<char>(data[2]);
    const std::string text(reinterpret_cast<const char*>(data) + 3, size - 3);

    zyn::nlp::LatinNlpSession session;
    session.config.predictionWeights.training = {5, 1};
    zyn::nlp::LatinDictionary dictionary(0);

    std::vector<std::string> sentence;
    std::string word;
    for (const char c : text) {
        if (c == sentenceEnd) {
            sentence.push_back(std::move(word));
            word.clear();
            session.train(&dictionary, sentence, level);
            sentence.clear();
        } else if (c == wordEnd) {
            sentence.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    sentence.push_back(std::move(word));
    session.train(&dictionary, sentence, level);

    // A save writes every score less the reductions still owed; applying them first gives the
    // content the saved file must hold.
    dictionary.recalculateAllFrequencyScores();
    zyn::fuzz::checkRoundTrip(dictionary, "trained dictionary", false);
    return 0;
}
