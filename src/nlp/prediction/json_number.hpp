// Reading a JSON number as a double, booleans rejected.
#pragma once

#include <string>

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

}  // namespace zyn::nlp::detail
