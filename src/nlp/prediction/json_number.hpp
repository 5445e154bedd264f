// Reading configuration values from JSON: numbers as doubles (booleans rejected) and as 32-bit
// integers (range checked), and the key path that every reading error names.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace zyn::nlp::detail {

// The value of a JSON number (integer, unsigned or floating) as a double. The JSON library's own
// conversion to double also accepts booleans; a boolean or any other non-number throws the
// library's type error 302 with the message the library itself uses for a non-number.
inline double jsonNumberToDouble(const nlohmann::json& value) {
    if (!value.is_number()) {
        throw nlohmann::json::type_error::create(
            302, std::string("type must be number, but is ") + value.type_name(), &value);
    }
    return value.get<double>();
}

// The value of a JSON number or boolean as a 32-bit integer: a fraction is cut toward zero, a
// boolean is 0 or 1. A number outside the range of the type throws the library's out-of-range
// error 406 instead of being converted (which would be undefined for a double); a value of any
// other type throws the type error 302.
inline int32_t jsonNumberToInt32(const nlohmann::json& value) {
    static constexpr int64_t lowest = std::numeric_limits<int32_t>::min();
    static constexpr int64_t highest = std::numeric_limits<int32_t>::max();
    const auto outOfRange = [&value] {
        return nlohmann::json::out_of_range::create(
            406, fmt::format("number {} is out of the range of a 32-bit integer ({} to {})", value.dump(), lowest, highest),
            &value);
    };
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_number_unsigned()) {
        const auto number = value.get<uint64_t>();
        if (number > static_cast<uint64_t>(highest)) throw outOfRange();
        return static_cast<int32_t>(number);
    }
    if (value.is_number_integer()) {
        const auto number = value.get<int64_t>();
        if (number < lowest || number > highest) throw outOfRange();
        return static_cast<int32_t>(number);
    }
    if (value.is_number_float()) {
        const double number = std::trunc(value.get<double>());
        if (!(number >= static_cast<double>(lowest) && number <= static_cast<double>(highest))) throw outOfRange();
        return static_cast<int32_t>(number);
    }
    throw nlohmann::json::type_error::create(302, std::string("type must be number, but is ") + value.type_name(),
                                             &value);
}

// The message of a JSON error without the library's "[json.exception.<kind>.<id>] " prefix,
// which creating the error again adds back.
inline std::string jsonErrorText(const nlohmann::json::exception& error) {
    const std::string text = error.what();
    const std::size_t end = text.find("] ");
    return (text.starts_with("[json.exception.") && end != std::string::npos) ? text.substr(end + 2) : text;
}

// Raises `error` again, of the same type and id, with `key` put in front of the key path its
// message names (" at /a/b"), or with " at /key (expected <expected>)" when it names none yet.
[[noreturn]] inline void rethrowAtKey(const nlohmann::json::exception& error, const std::string& key,
                                      const char* expected) {
    std::string text = jsonErrorText(error);
    const std::size_t at = text.find(" at /");
    if (at != std::string::npos) {
        text.insert(at + 4, "/" + key);
    } else {
        text += fmt::format(" at /{} (expected {})", key, expected);
    }
    using json = nlohmann::json;
    if (dynamic_cast<const json::type_error*>(&error)) throw json::type_error::create(error.id, text, nullptr);
    if (dynamic_cast<const json::out_of_range*>(&error)) throw json::out_of_range::create(error.id, text, nullptr);
    if (dynamic_cast<const json::invalid_iterator*>(&error)) {
        throw json::invalid_iterator::create(error.id, text, nullptr);
    }
    throw json::other_error::create(error.id, text, nullptr);
}

// Runs `read` on the value of `key` in the object `j`. A missing key throws the library's
// out-of-range error 403 ("key '<key>' not found"), and every JSON error that reading the
// value raises is raised again naming the key path and `expected`, so that a wrong entry of a
// configuration file can be found: "type must be number, but is string at
// /predictionWeights/lookup/maxCostSum (expected a number)".
template <class Read>
void readKey(const nlohmann::json& j, const char* key, const char* expected, Read&& read) {
    try {
        read(j.at(key));
    } catch (const nlohmann::json::exception& error) {
        rethrowAtKey(error, key, expected);
    }
}

}  // namespace zyn::nlp::detail
