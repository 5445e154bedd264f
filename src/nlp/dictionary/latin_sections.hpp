// The names of the Latin dictionary's three content sections, as read and written.
#pragma once

#include <string_view>

namespace zyn::nlp::detail {

constexpr std::string_view wordsSection = "[words]";
constexpr std::string_view ngramsSection = "[ngrams]";
constexpr std::string_view shortcutsSection = "[shortcuts]";

}  // namespace zyn::nlp::detail
