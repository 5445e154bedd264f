// Fuzz target: any bytes as the session's JSON configuration. Parsing and reading it either
// succeeds or throws one of the documented errors (the JSON library's exceptions, or
// std::runtime_error for a value the session rejects); a configuration that was read writes
// a JSON form that reads back to the same form.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz_support.hpp"
#include "nlp/latin/session_config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    zyn::nlp::LatinNlpSessionConfig config;
    try {
        const nlohmann::json document = nlohmann::json::parse(text, nullptr, true, false);
        zyn::nlp::from_json(document, config);
    } catch (const nlohmann::json::exception&) {
        return 0;
    } catch (const std::runtime_error&) {
        return 0;
    }
    nlohmann::json written;
    zyn::nlp::to_json(written, config);
    zyn::nlp::LatinNlpSessionConfig again;
    try {
        zyn::nlp::from_json(written, again);
    } catch (const std::exception& error) {
        ZYN_FUZZ_CHECK(false, std::string("the written configuration does not read again: ") + error.what());
    }
    nlohmann::json rewritten;
    zyn::nlp::to_json(rewritten, again);
    ZYN_FUZZ_CHECK(written == rewritten, "the configuration reads back differently: " + written.dump() + " vs " +
                                             rewritten.dump());
    return 0;
}
