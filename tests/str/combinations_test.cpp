/*
 * Runs zyn::utils::forEachCombination over small lists and checks the combinations its action
 * receives, in order, plus what happens when the action is a std::function without a target. The
 * helper turns the callback into a vector, so one comparison covers the contents, the count and
 * the order of the calls.
 */
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zynkey/zynkey.hpp>

namespace {

using Strings = std::vector<std::string>;

std::vector<Strings> combinationsOf(const std::vector<const Strings*>& lists) {
    std::vector<Strings> out;
    zyn::utils::forEachCombination<std::string>(lists, [&](Strings combination) { out.push_back(combination); });
    return out;
}

TEST(ForEachCombination, LastListVariesFastest) {
    const Strings ab = {"a", "b"};
    const Strings cd = {"c", "d"};
    const Strings e = {"e"};
    const Strings none;
    struct Case {
        const char* what;
        std::vector<const Strings*> lists;
        std::vector<Strings> expected;
    };
    // The count is the product of the list sizes: ab and cd give 2 * 2 = 4. No lists leave the
    // empty product, 1, while a single empty list makes it 0.
    const std::vector<Case> cases = {
        {"two lists", {&ab, &cd}, {{"a", "c"}, {"a", "d"}, {"b", "c"}, {"b", "d"}}},
        {"three lists", {&ab, &e, &cd}, {{"a", "e", "c"}, {"a", "e", "d"}, {"b", "e", "c"}, {"b", "e", "d"}}},
        {"same list twice", {&ab, &ab}, {{"a", "a"}, {"a", "b"}, {"b", "a"}, {"b", "b"}}},
        {"one list", {&ab}, {{"a"}, {"b"}}},
        {"no lists: one empty combination", {}, {{}}},
        {"an empty list: none", {&ab, &none, &cd}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(combinationsOf(c.lists), c.expected) << c.what;
    }
}

TEST(ForEachCombination, AnEmptyActionThrowsOnlyWhenCalled) {
    const Strings none;
    const Strings a = {"a"};
    const std::function<void(Strings)> empty;
    // The empty list yields no combination, so the action is not invoked; the one-element list
    // below yields one, and that call throws.
    EXPECT_NO_THROW(zyn::utils::forEachCombination<std::string>({&none}, empty));
    EXPECT_THROW(zyn::utils::forEachCombination<std::string>({&a}, empty), std::bad_function_call);
}

}  // namespace
