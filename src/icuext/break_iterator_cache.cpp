/*
 * Builds and drops a locale's three ICU break iterators, and turns the boundary positions of an
 * iterator into start and end pairs for a callback.
 */
#include "icuext/break_iterator_cache.hpp"

namespace zyn::icuext {

void BreakIteratorCache::init(const icu::Locale& locale, UErrorCode& status) {
    reset();
    sentenceIterator.reset(icu::BreakIterator::createSentenceInstance(locale, status));
    wordIterator.reset(icu::BreakIterator::createWordInstance(locale, status));
    characterIterator.reset(icu::BreakIterator::createCharacterInstance(locale, status));
}

void BreakIteratorCache::reset() {
    sentenceIterator.reset();
    wordIterator.reset();
    characterIterator.reset();
}

void forEach(icu::BreakIterator* iterator, const std::function<void(int, int)>& action) {
    if (iterator == nullptr) return;
    int previous = iterator->first();
    // Each boundary ends one segment and starts the next: word boundaries 0, 2, 3, 5 of "ab cd"
    // give (0,2), (2,3), (3,5).
    for (int current = iterator->next(); current != icu::BreakIterator::DONE; current = iterator->next()) {
        action(previous, current);
        previous = current;
    }
}

}  // namespace zyn::icuext
