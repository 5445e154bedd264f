// The shipped English rule set against dictionary end-of-line division points.
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zynkey/zynkey.hpp"

namespace {

// Words with their division points as an American dictionary prints them for breaking a
// word at the end of a line (hap-pen, ta-ble); a word without a dash is not divided.
const std::vector<std::string> kDictionaryDivisions = {
    "hap-pen",    "ta-ble",     "win-dow",    "mo-tel",     "ba-by",       "pa-per",     "wa-ter",
    "sis-ter",    "rab-bit",    "kit-ten",    "lit-tle",    "bas-ket",     "pic-nic",    "num-ber",
    "hun-dred",   "chil-dren",  "moth-er",    "fa-ther",    "teach-er",    "kitch-en",   "na-tion",
    "ac-tion",    "walk-ing",   "run-ning",   "sing-ing",   "want-ed",     "jumped",     "make",
    "time",       "string",     "school",     "quick-ly",   "kind-ness",   "hope-ful",   "care-less",
    "un-der",     "un-til",     "be-gin",     "re-turn",    "lem-on",      "cab-in",     "riv-er",
    "sev-en",     "o-pen",      "mu-sic",     "stu-dent",   "sup-per",     "dol-lar",    "pen-cil",
    "sam-ple",    "can-dle",    "bot-tle",    "mid-dle",    "tick-le",     "pur-ple",    "mon-ster",
    "ex-tra",     "se-cret",    "pro-gram",   "prob-lem",   "pub-lic",     "mon-key",    "pil-grim",
    "com-plete",  "ex-plain",   "beau-ti-ful", "hap-pi-ness", "won-der-ful", "but-ter-fly", "com-put-er",
    "pump-kin",   "sun-shine",  "rain-bow",   "yel-low",    "gar-den",     "fam-i-ly",   "an-i-mal",
    "ho-tel",     "si-lent",    "ti-ger",     "ro-bot",     "pi-lot",      "mag-net",    "sub-ject",
    "in-sect",    "ath-lete",   "laugh-ing",  "thank-ful",  "fin-ish",     "pho-to",     "tel-e-phone",
    "ex-it",      "lad-der",    "pock-et",    "or-phan",    "an-gry",      "hand-some",  "sand-wich",
    "coun-try",   "ad-dress",   "ze-bra",     "fu-ture",    "pic-ture",    "ques-tion",  "play-er",
    "li-on",      "flow-er",    "po-et",      "lone-ly",    "some-thing",  "be-cause",   "a-bout",
    "pen-guin",   "ma-chine",   "sto-ry",     "mon-ey",     "hon-ey",      "vis-it",     "rob-in",
    "sec-ond",    "tur-tle",    "bub-ble",    "ap-ple",     "nee-dle",     "ea-gle",     "peo-ple",
    "el-e-phant", "dan-ger",    "mar-ket",    "for-est",    "sil-ver",     "win-ter",    "sum-mer",
    "spi-der",    "la-dy",      "hap-py",     "fun-ny",     "pup-py",
};

// Written after the rules were last changed and never used to tune them, so its score
// shows how the rules do on words they were not fitted to.
const std::vector<std::string> kHeldOutDivisions = {
    "mag-ic",      "pan-ic",      "top-ic",     "ba-sic",      "fe-ver",        "o-ver",        "ev-er",
    "nev-er",      "clev-er",     "driv-er",    "la-ter",      "ti-ny",         "po-ny",        "bro-ken",
    "fro-zen",     "cho-sen",     "spo-ken",    "la-bel",      "trav-el",       "can-non",      "cot-ton",
    "but-ton",     "let-ter",     "bet-ter",    "din-ner",     "sil-ly",        "hel-lo",       "pil-low",
    "shad-ow",     "mead-ow",     "fel-low",    "bor-row",     "to-mor-row",    "ham-mer",      "dif-fer-ent",
    "im-por-tant", "re-mem-ber",  "un-der-stand", "in-ter-est-ing", "sud-den-ly", "care-ful-ly",  "ex-cit-ing",
    "sur-prise",   "con-tin-ue",  "ad-ven-ture", "dan-ger-ous", "mes-sage",      "vil-lage",     "cab-bage",
    "jun-gle",     "trou-ble",    "dou-ble",    "cir-cle",     "whis-tle",      "cas-tle",      "fif-teen",
    "thir-teen",   "birth-day",   "black-board", "foot-ball",  "wa-ter-fall",   "grand-moth-er", "sand-box",
    "some-one",    "with-out",    "be-tween",   "a-gain",      "a-long",        "a-round",      "a-way",
    "af-ter",      "ev-ery-one",
};

// Divides every word of `table` and returns how many come out as the dictionary divides
// them; prints the others with the dictionary's division in parentheses.
int countRight(const std::vector<std::string>& table, const std::string& label) {
    const zyn::nlp::SyllableMatcher matcher(std::string(ZYN_TEST_SOURCE_DIR) + "/data/syllables/en.json");
    int right = 0;
    std::string wrong;
    std::vector<std::string> syllables;
    for (const std::string& expected : table) {
        std::string word;
        for (char c : expected) {
            if (c != '-') {
                word.push_back(c);
            }
        }
        matcher.divideWordIntoSyllables(word, syllables);
        std::string joined;
        std::string got;
        for (std::size_t i = 0; i < syllables.size(); ++i) {
            joined += syllables[i];
            got += (i > 0 ? "-" : "") + syllables[i];
        }
        EXPECT_EQ(joined, word);
        if (got == expected) {
            ++right;
        } else {
            wrong += " " + got + " (" + expected + ")";
        }
    }
    std::cout << label << ": the English rules divide " << right << " of " << table.size()
              << " words as the dictionary does; the others:" << wrong << "\n";
    return right;
}

// How many words of each table the shipped rules divide as the dictionary does. Raise them
// when the rules get better; a drop is a regression.
constexpr int kExpectedRight = 120;        // of 138
constexpr int kExpectedHeldOutRight = 53;  // of 72

TEST(EnglishSyllableRules, DivideDictionaryWords) {
    EXPECT_GE(countRight(kDictionaryDivisions, "tuning table"), kExpectedRight);
}

TEST(EnglishSyllableRules, DivideHeldOutDictionaryWords) {
    EXPECT_GE(countRight(kHeldOutDivisions, "held-out table"), kExpectedHeldOutRight);
}

}  // namespace
