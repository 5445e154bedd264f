// Spell checking of words as running text writes them: possessives and hyphenated compounds
// of known words, which a dictionary does not list one by one, are not typos.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nlp/latin/latin_nlp_session.hpp"
#include "nlp/learning/word_trust.hpp"
#include "nlp/latin/spelling_result.hpp"
#include "nlp/latin/suggestion_request_flags.hpp"

namespace zyn::nlp {

// True when the trie below `root` holds `word` with a record of any dictionary, or `word` is
// an acronym (two or more capitals A-Z only), or a possessive of either, or when every
// hyphen-joined part of `word` is one of these.
bool isRunningTextWord(const TrieNode<>* root, std::string_view word);
// The same, where a word is also held when one of the images holds it (the session's mapped
// base dictionaries).
bool isRunningTextWord(const TrieNode<>* root, std::span<const DictionaryImage* const> images, std::string_view word);
// The same, where a learned word that `trust` does not trust yet is not held (null: every
// held word is held).
bool isRunningTextWord(const TrieNode<>* root, std::span<const DictionaryImage* const> images,
                       const learning::WordTrust* trust, std::string_view word);

// True when `word` is a word the session holds (exactly as LatinNlpSession::spell finds it
// valid), or a possessive of one: "Smith's" for Smith, "players'" for players (either
// apostrophe, ' or U+2019).
bool isWordOrPossessive(const LatinNlpSession& session, const std::string& word);

// As session.spell, except that a word the session does not hold is valid (attributes 1) when
// isRunningTextWord accepts it: a possessive of a held word, an acronym (JEDEC, ICA's), or a
// compound of parts joined by hyphens each of which is one of these ("well-known",
// "mother-in-law's"). Anything else is answered by session.spell, suggestions included.
// spell itself is unchanged.
// Reads the session's trie directly for the running-text rules, then calls session.spell:
// like any direct use of session.state, it must not overlap loadConfigFromFile, loadDictionary
// or train on the same session.
SpellingResult spellInText(LatinNlpSession& session, const std::string& word, const std::vector<std::string>& previousWords,
                           const SuggestionRequestFlags& flags);

}  // namespace zyn::nlp
