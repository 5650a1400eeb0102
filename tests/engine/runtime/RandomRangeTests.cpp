// The clock's inclusive random range: both bounds are drawn, and the ends
// of the int range neither overflow nor leave the range.

#include "engine/runtime/Time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace qel::engine {
namespace {

constexpr int32_t Max = std::numeric_limits<int32_t>::max();
constexpr int32_t Min = std::numeric_limits<int32_t>::min();

TEST(RandomRangeInclusiveTest, DrawsBothBoundsAndStaysInRangeAtTheIntLimits) {
    const struct {
        int32_t low, high;
    } cases[] = {
        {0, 1},          // the smallest range: a half-open draw would never give 1
        {Max - 1, Max},  // max + 1 would overflow here
        {Min, Min + 1},  // the other end
    };
    for (const auto& c : cases) {
        bool low = false;
        bool high = false;
        for (int i = 0; i < 200; ++i) {
            const int32_t value = Time::RandomRangeInclusive(c.low, c.high);
            ASSERT_TRUE(value == c.low || value == c.high) << value << " outside " << c.low << ".." << c.high;
            low = low || value == c.low;
            high = high || value == c.high;
        }
        EXPECT_TRUE(low && high) << "both bounds of " << c.low << ".." << c.high << " are drawn";
    }
    EXPECT_EQ(Time::RandomRangeInclusive(Max, Max), Max);
    EXPECT_EQ(Time::RandomRangeInclusive(5, 2), 5) << "an empty range gives its minimum";
}

}  // namespace
}  // namespace qel::engine
