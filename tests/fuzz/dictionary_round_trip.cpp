// Fuzz target: any bytes as a dictionary file. A file that loads must save to a text that
// loads again, holding nothing that the loaded file did not hold (the writer leaves out what it
// cannot write back as itself: n-grams of one word, of an empty word, of control words only,
// texts through the separator key), and from then on save and load without change. (The first
// save may order lines differently from the file: the writer follows the order in which the
// trie's nodes were created, and a file whose shortcuts or n-grams come before the words
// sharing their first clusters creates them in another order than its saved form does.)
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>
#include <algorithm>

#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    zyn::nlp::LatinDictionary dictionary(0);
    std::istringstream input(text);
    try {
        dictionary.deserialize(input);
    } catch (const std::exception&) {
        return 0;  // rejected: what matters is that it did not crash
    }
    const std::string saved = zyn::fuzz::serialized(dictionary);
    zyn::nlp::LatinDictionary reloaded(0);
    std::istringstream again(saved);
    try {
        reloaded.deserialize(again);
    } catch (const std::exception& error) {
        ZYN_FUZZ_CHECK(false, std::string("loaded file: the saved file does not load again: ") + error.what());
    }
    const std::vector<std::string> before = zyn::fuzz::contentOf(dictionary);
    for (const std::string& entry : zyn::fuzz::contentOf(reloaded)) {
        ZYN_FUZZ_CHECK(std::binary_search(before.begin(), before.end(), entry),
                       "loaded file: the save wrote an entry the file did not hold: " + entry);
    }
    zyn::fuzz::checkRoundTrip(reloaded, "reloaded file", false);
    return 0;
}
