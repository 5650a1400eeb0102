/*
 * Checks that InsertionOrderedMap iterates in insertion order through growth, erasing and
 * clearing, by comparing it with a plain vector of keys kept in step.
 */
#include "core/utility/InsertionOrderedMap.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel {
namespace {

std::vector<std::string> Keys(const InsertionOrderedMap<std::string, int>& map) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : map) keys.push_back(key);
    return keys;
}

TEST(InsertionOrderedMapTest, IteratesInInsertionOrderThroughRehashAndErase) {
    InsertionOrderedMap<std::string, int> map;
    std::vector<std::string> expected;
    for (int i = 0; i < 500; ++i) {  // several rehashes on the way
        // 7919 and 500 share no factor, so the 500 keys are all different and come in scattered
        // order: k0, k419, k338 and so on. Insertion order therefore differs from numeric order.
        const std::string key = fmt::format("k{}", (i * 7919) % 500);
        ASSERT_TRUE(map.TryEmplace(key, i).second);
        expected.push_back(key);
    }
    EXPECT_EQ(Keys(map), expected) << "rehashing must not reorder";

    EXPECT_FALSE(map.TryEmplace(expected[3], -1).second) << "a present key keeps its value and place";
    EXPECT_EQ(*map.Find(expected[3]), 3);
    // Head, a middle entry and the tail: each unlinks differently.
    for (const std::string& key : {expected.front(), expected[250], expected.back()}) {
        EXPECT_TRUE(map.Erase(key));
        // The braced list holds copies of the three keys, so key stays valid while expected
        // changes.
        std::erase(expected, key);
    }
    EXPECT_FALSE(map.Erase("absent"));
    map.TryEmplace(std::string("k0"), 42);  // k0 was the head: it comes back last
    expected.push_back("k0");
    EXPECT_EQ(Keys(map), expected);
    EXPECT_EQ(map.size(), expected.size());

    map.Clear();
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(map.begin(), map.end());
    map.TryEmplace(std::string("again"), 1);
    EXPECT_EQ(Keys(map), std::vector<std::string>{"again"}) << "a cleared map links anew";
}

}  // namespace
}  // namespace qel
