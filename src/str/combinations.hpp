// The Cartesian product of several lists, enumerated in lexicographic order of positions.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace zyn::utils {

// Calls `action` with forEachCombinationInternal's working vector filled from position
// `index` on, the last list varying fastest. Recursion depth is the number of lists.
template <class T>
void forEachCombinationInternal(const std::vector<const std::vector<T>*>& lists, std::vector<T>& combination,
                                int index, const std::function<void(std::vector<T>)>& action) {
    if (static_cast<std::size_t>(index) == lists.size()) {
        action(combination);
        return;
    }
    for (const T& element : *lists[static_cast<std::size_t>(index)]) {
        combination[static_cast<std::size_t>(index)] = element;
        forEachCombinationInternal<T>(lists, combination, index + 1, action);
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
