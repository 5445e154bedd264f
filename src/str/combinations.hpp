// The Cartesian product of several lists, enumerated in lexicographic order of positions.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace zyn::utils {

// Calls `action` with every combination of the lists from position `index` on, the earlier
// positions of `combination` as given, the last list varying fastest. Steps through the
// combinations like an odometer, so any number of lists takes no stack of its own.
template <class T>
void forEachCombinationInternal(const std::vector<const std::vector<T>*>& lists, std::vector<T>& combination,
                                int index, const std::function<void(std::vector<T>)>& action) {
    const auto first = static_cast<std::size_t>(index);
    for (std::size_t i = first; i < lists.size(); ++i) {
        if (lists[i]->empty()) return;
    }
    std::vector<std::size_t> positions(lists.size(), 0);
    for (std::size_t i = first; i < lists.size(); ++i) combination[i] = (*lists[i])[0];
    while (true) {
        action(combination);
        // Advance the last position that has an element left; the ones after it start over.
        std::size_t i = lists.size();
        while (i > first && ++positions[i - 1] == lists[i - 1]->size()) {
            positions[i - 1] = 0;
            combination[i - 1] = (*lists[i - 1])[0];
            --i;
        }
        if (i == first) return;
        combination[i - 1] = (*lists[i - 1])[positions[i - 1]];
    }
}

// Calls `action` once per combination of one element from each list (every pointer must be
// non-null; the lists are not owned). With no lists the action is called once with an empty
// vector; when any list is empty it is never called.
template <class T>
void forEachCombination(const std::vector<const std::vector<T>*>& lists,
                        const std::function<void(std::vector<T>)>& action) {
    std::vector<T> combination(lists.size());
    forEachCombinationInternal<T>(lists, combination, 0, action);
}

}  // namespace zyn::utils
