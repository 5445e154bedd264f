// The whole public interface of libzynkey-native.
#pragma once

#include "icuext/break_iterator_cache.hpp"
#include "icuext/icu_data.hpp"
#include "icuext/text.hpp"

#include "str/combinations.hpp"
#include "str/str.hpp"

#include "nlp/core/algorithms.hpp"
#include "nlp/core/entry_properties.hpp"
#include "nlp/core/ngrams.hpp"
#include "nlp/core/score_bounds.hpp"
#include "nlp/core/trie_node.hpp"

#include "nlp/dictionary/dictionary.hpp"
#include "nlp/dictionary/dictionary_image.hpp"
#include "nlp/dictionary/latin_dictionary.hpp"
#include "nlp/dictionary/word_usage.hpp"

#include "nlp/learning/learning_settings.hpp"
#include "nlp/learning/usage_learning.hpp"
#include "nlp/learning/word_trust.hpp"

#include "nlp/latin/latin_nlp_session.hpp"
#include "nlp/latin/running_text.hpp"
#include "nlp/latin/session_contents.hpp"
#include "nlp/latin/session_config.hpp"
#include "nlp/latin/spelling_result.hpp"
#include "nlp/latin/suggestion_request_flags.hpp"
#include "nlp/latin/text_spell_check.hpp"

#include "nlp/prediction/fuzzy_search.hpp"
#include "nlp/prediction/fuzzy_search_state.hpp"
#include "nlp/prediction/key_proximity_checker.hpp"
#include "nlp/prediction/lookup_weights.hpp"
#include "nlp/prediction/prediction_wrapper.hpp"
#include "nlp/prediction/suggestion_results.hpp"

#include "nlp/ranking/backoff_language_model.hpp"
#include "nlp/ranking/commit_policy.hpp"
#include "nlp/ranking/noisy_channel_ranker.hpp"
#include "nlp/ranking/ranking_weights.hpp"
#include "nlp/ranking/touch_error_model.hpp"

#include "nlp/storage/storage_view.hpp"

#include "nlp/syllables/syllable_character_set.hpp"
#include "nlp/syllables/syllable_division_rule_token.hpp"
#include "nlp/syllables/syllable_matcher.hpp"
