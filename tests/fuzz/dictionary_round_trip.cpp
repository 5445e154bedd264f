// Fuzz target: any bytes as a dictionary file. A file that loads must save to a text that
// loads back to the same content, and from then on save and load without change. (The first
// save may order lines differently from the file: the writer follows the order in which the
// trie's nodes were created, and a file whose shortcuts or n-grams come before the words
// sharing their first clusters creates them in another order than its saved form does.)
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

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
    zyn::fuzz::checkRoundTrip(dictionary, "loaded file", false);
    return 0;
}
