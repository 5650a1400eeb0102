#include "engine/net/ContentRange.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace qel::test {
namespace {

TEST(ContentRange, RangeIsReadOnlyFromAWellFormedHeader) {
    struct Case {
        std::string_view Value;
        int64_t Start;
        int64_t End;
    };
    const Case cases[] = {
        {" bytes 100-199/200", 100, 199},                              // the usual header
        {" bytes 0-0/1", 0, 0},                                        // a zero start is a start, not "absent"
        {"bytes   7-9", 7, 9},                                         // extra spaces, no total
        {" bytes 100-199/*", 100, 199},                                // unknown total
        {" bytes 9-3/10", -1, -1},                                     // end before start
        {" bytes 7-", -1, -1},                                         // open end is not a response range
        {" bytes 1-2x/3", -1, -1},                                     // junk after the end
        {" bytes 9223372036854775806-9223372036854775807/*", -1, -1},  // too large to trust: no wrap-around
        {" bytes */200", -1, -1},                                      // unsatisfied range has no start
        {" bytes 100/200", -1, -1},                                    // no '-' after the digits
        {" bytes -5/10", -1, -1},                                      // suffix form has no start
        {" items 1-2/3", -1, -1},                                      // another unit
        {"", -1, -1},                                                  // empty value
    };
    for (const auto& c : cases) {
        const auto range = engine::ParseContentRange(c.Value);
        EXPECT_EQ(range.Start, c.Start) << "'" << c.Value << "'";
        EXPECT_EQ(range.End, c.End) << "'" << c.Value << "'";
    }
}

TEST(ContentRange, RequestRangeStartIsTheSingleRangesFirstByte) {
    struct Case {
        std::string_view Value;
        int64_t Start;
    };
    const Case cases[] = {
        {"bytes=100-", 100},    // resume from byte 100
        {" bytes=0-99", 0},     // a closed range
        {"bytes=1-2,5-6", -1},  // a list of ranges is not a resume
        {"bytes=-500", -1},     // suffix range has no start
        {"items=1-", -1},       // another unit
        {"bytes=", -1},         // nothing after the unit
    };
    for (const auto& c : cases) EXPECT_EQ(engine::ParseRangeStart(c.Value), c.Start) << "'" << c.Value << "'";
}

}  // namespace
}  // namespace qel::test
