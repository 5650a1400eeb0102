#include "engine/net/ContentRange.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace qel::test {
namespace {

TEST(ContentRange, StartIsReadOnlyFromAWellFormedRange) {
    struct Case {
        std::string_view Value;
        int64_t Start;
    };
    const Case cases[] = {
        {" bytes 100-199/200", 100},                               // the usual header
        {" bytes 0-0/1", 0},                                       // a zero start is a start, not "absent"
        {"bytes   7-", 7},                                         // extra spaces, open end
        {" bytes 9223372036854775806-9223372036854775807/*", -1},  // too large to trust: no wrap-around
        {" bytes */200", -1},                                      // unsatisfied range has no start
        {" bytes 100/200", -1},                                    // no '-' after the digits
        {" bytes 100", -1},                                        // cut off after the digits
        {" bytes -5/10", -1},                                      // suffix form has no start
        {" items 1-2/3", -1},                                      // another unit
        {"", -1},                                                  // empty value
        {" bytes ", -1},                                           // unit only
    };
    for (const auto& c : cases) EXPECT_EQ(engine::ParseContentRangeStart(c.Value), c.Start) << "'" << c.Value << "'";
}

}  // namespace
}  // namespace qel::test
