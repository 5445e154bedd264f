// Fuzz target: any bytes as a dictionary file. A file that loads must save to a text that
// loads back to the same content and saves to the same text again.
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
    zyn::fuzz::checkRoundTrip(dictionary, "loaded file");
    return 0;
}
