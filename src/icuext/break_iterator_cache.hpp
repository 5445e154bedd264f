// BreakIteratorCache: a sentence, a word and a character break iterator for one locale, and
// forEach, the walk over the segments of a break iterator.
//
// A cache is empty until init, holds up to three iterators afterwards (the later ones stay
// null after a failing creation, for example before ICU data has been loaded) and is empty
// again after reset. Each pointer owns its iterator; the cache's destructor deletes them.
//
// Thread safety: a cache has one owner and is not shared between threads.
#pragma once

#include <functional>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utypes.h>

namespace zyn::icuext {

class BreakIteratorCache {
  public:
    std::unique_ptr<icu::BreakIterator> sentenceIterator;
    std::unique_ptr<icu::BreakIterator> wordIterator;
    std::unique_ptr<icu::BreakIterator> characterIterator;

    // Deletes the held iterators, then creates the sentence, word and character iterators for
    // `locale` with the one `status`. ICU's factories do nothing once the status holds a
    // failure, so after a failing creation the later iterators stay null. The status is left
    // for the caller to examine.
    void init(const icu::Locale& locale, UErrorCode& status);

    // Deletes the three iterators (sentence, word, character) and leaves the cache empty.
    void reset();
};

// Calls `action(start, end)` for each segment of `iterator`, whose text must already be set,
// in text order. A text without segments (the empty text) never calls it; an empty action
// throws std::bad_function_call at the first segment. A null iterator (a cache whose init
// failed) has no segments.
void forEach(icu::BreakIterator* iterator, const std::function<void(int, int)>& action);

}  // namespace zyn::icuext
