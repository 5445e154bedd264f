// zynkey syllables: divides words into syllables, whatever their case.
#include <iostream>

#include <fmt/format.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "cli.hpp"

namespace fs = std::filesystem;

namespace zynkey_cli {

namespace {

// The rules are written in plain lower-case letters and the matcher compares bytes, so the word
// is divided in that form and the boundaries are put back into the word as it was given. Each
// character is folded on its own: lower case (ICU's full mapping), then without its accents
// (canonical decomposition less the non-spacing marks), so BABY divides as baby and Élan as elan.
// A folded character may be longer or shorter than the original (ẞ lowers to ß, İ to i and a
// dot, é to e); a boundary found at the start of a folded character falls at the start of the
// original one, and a boundary inside a character's folding has no place in the original and is
// dropped. A character that folds to nothing (a combining mark) stays with the one before it.
icu::UnicodeString fold(UChar32 c) {
    icu::UnicodeString lower = icu::UnicodeString(c).toLower(icu::Locale::getRoot());
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) return lower;
    icu::UnicodeString decomposed = nfd->normalize(lower, status);
    if (U_FAILURE(status)) return lower;
    icu::UnicodeString folded;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 part = decomposed.char32At(i);
        if (u_charType(part) != U_NON_SPACING_MARK) folded.append(part);
        i += U16_LENGTH(part);
    }
    return folded;
}

std::vector<std::string> divideInOwnCase(const zyn::nlp::SyllableMatcher& matcher, const std::string& word) {
    std::vector<std::string> syllables;
    std::string lower;
    std::map<std::size_t, std::size_t> originalAt;  // start of a lowered character -> start of the original
    for (int32_t i = 0; i < static_cast<int32_t>(word.size());) {
        const int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(word.data(), i, static_cast<int32_t>(word.size()), c);
        if (c < 0) {  // not UTF-8: the bytes as they are
            matcher.divideWordIntoSyllables(word, syllables);
            return syllables;
        }
        originalAt[lower.size()] = static_cast<std::size_t>(start);
        fold(c).toUTF8String(lower);
    }
    originalAt[lower.size()] = word.size();
    if (lower == word) {
        matcher.divideWordIntoSyllables(word, syllables);
        return syllables;
    }
    std::vector<std::string> lowered;
    matcher.divideWordIntoSyllables(lower, lowered);
    std::size_t from = 0;  // in the original
    std::size_t at = 0;    // in the lowered word
    for (const auto& piece : lowered) {
        at += piece.size();
        auto cut = originalAt.find(at);
        if (cut == originalAt.end()) continue;
        if (cut->second > from) syllables.push_back(word.substr(from, cut->second - from));
        from = cut->second;
    }
    if (from < word.size() || syllables.empty()) syllables.push_back(word.substr(from));
    return syllables;
}

}  // namespace

void addSyllablesCommand(Commands& commands) {
    struct Options {
        std::vector<std::string> words;
        std::string rules;
    };
    auto o = std::make_shared<Options>();
    CLI::App& command = commands.add(
        nullptr, "syllables",
        "Divides words into syllables, whatever their case.\n"
        "Divides each WORD into syllables by the rules of a syllable-matcher JSON file (default: the\n"
        "bundled English rules) and prints it with the syllables joined by -. Words in any case are\n"
        "divided as in lower case without accents and printed as given.",
        [o, &commands] {
            const bool bundled = o->rules.empty();
            const fs::path rules = bundled ? defaultSyllableRulesPath() : fs::path(o->rules);
            std::error_code ec;
            if (!fs::is_regular_file(rules, ec)) {
                throw Failure(fmt::format("{}: {}", rules.string(),
                                          bundled ? "bundled syllable rules not found (give some with --rules FILE)"
                                          : fs::exists(rules, ec) ? "not a regular file"
                                                                  : "no such file"));
            }
            std::unique_ptr<zyn::nlp::SyllableMatcher> matcher;
            try {
                matcher = std::make_unique<zyn::nlp::SyllableMatcher>(rules.string());
            } catch (const std::exception& e) {
                throw Failure(fmt::format("{}: invalid syllable rules: {}", rules.string(), e.what()));
            }
            for (const auto& word : o->words) std::cout << joined(divideInOwnCase(*matcher, word), "-") << '\n';
            return 0;
        });
    command.add_option("WORD", o->words, "the words to divide")->required();
    command.add_option("--rules", o->rules, "the syllable rules (JSON; default: the bundled English rules)")
        ->option_text("FILE");
}

}  // namespace zynkey_cli
