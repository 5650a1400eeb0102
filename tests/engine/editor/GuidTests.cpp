#include "engine/editor/Guid.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <unordered_set>

namespace qel::test {
namespace {

using engine::Guid;

using namespace std::string_view_literals;

struct ParseCase {
    std::string_view text;
    const char* expected;  // the dashed form, or nullptr when the text is refused
};

const ParseCase ParseCases[] = {
    // The two message ids of the diagnostics channel, bare as they are written down.
    {"e34a5702dd353724aa315fb8011f08c3", "e34a5702-dd35-3724-aa31-5fb8011f08c3"},
    {"4d1926c9df5b052469a1c63448b7609a", "4d1926c9-df5b-0524-69a1-c63448b7609a"},
    // The dashed form reads back to the same id.
    {"e34a5702-dd35-3724-aa31-5fb8011f08c3", "e34a5702-dd35-3724-aa31-5fb8011f08c3"},
    // Upper and mixed case are accepted; the text form is always lower case.
    {"E34A5702DD353724AA315FB8011F08C3", "e34a5702-dd35-3724-aa31-5fb8011f08c3"},
    {"4D1926C9-dF5B-0524-69A1-c63448B7609A", "4d1926c9-df5b-0524-69a1-c63448b7609a"},
    // All zeros parses: it is the empty id, which the channels refuse, not the parser.
    {"00000000000000000000000000000000", "00000000-0000-0000-0000-000000000000"},
    // Wrong lengths: one digit short, one too many, nothing at all.
    {"e34a5702dd353724aa315fb8011f08c", nullptr},
    {"e34a5702dd353724aa315fb8011f08c33", nullptr},
    {"", nullptr},
    // A non-hex digit, at the start and at the very end (the last digit is checked too).
    {"g34a5702dd353724aa315fb8011f08c3", nullptr},
    {"e34a5702dd353724aa315fb8011f08cz", nullptr},
    // Dashes in the wrong places, or only some of them, are not the dashed form.
    {"e34a570-2dd35-3724-aa31-5fb8011f08c3", nullptr},
    {"e34a5702-dd353724-aa31-5fb8011f08c3-", nullptr},
    {"e34a5702dd35-3724-aa31-5fb8011f08c3", nullptr},
    // 36 characters with a digit where a dash belongs.
    {"e34a57020dd3503724aa3105fb8011f08c3a", nullptr},
    // Braces and spaces around an otherwise good id are not stripped.
    {"{e34a5702-dd35-3724-aa31-5fb8011f08c3}", nullptr},
    {" e34a5702dd353724aa315fb8011f08c3", nullptr},
    // A NUL inside the text is not a digit.
    {"e34a5702dd353724aa315fb8011f08\0"
     "3"sv,
     nullptr},
};

TEST(GuidTest, ParseAcceptsBareAndDashedHexAndRefusesEverythingElse) {
    for (const auto& row : ParseCases) {
        const auto guid = Guid::Parse(row.text);
        if (!row.expected) {
            EXPECT_FALSE(guid) << "'" << row.text << "' is not 32 hex digits, bare or 8-4-4-4-12";
            continue;
        }
        ASSERT_TRUE(guid) << "'" << row.text << "' should parse";
        EXPECT_EQ(guid->ToString(), row.expected) << "text form of '" << row.text << "'";
        EXPECT_EQ(Guid::Parse(guid->ToString()), guid) << "the text form parses back to the same id";
    }
}

TEST(GuidTest, BytesAreTheDigitsInTextOrder) {
    // The wire form is these bytes, so another process must derive the same ones from the text.
    const auto guid = Guid::Parse("e34a5702dd353724aa315fb8011f08c3");
    ASSERT_TRUE(guid);
    const std::array<uint8_t, 16> expected = {0xe3, 0x4a, 0x57, 0x02, 0xdd, 0x35, 0x37, 0x24,
                                              0xaa, 0x31, 0x5f, 0xb8, 0x01, 0x1f, 0x08, 0xc3};
    EXPECT_EQ(guid->Bytes, expected);
    EXPECT_FALSE(guid->IsEmpty());
    EXPECT_TRUE(Guid{}.IsEmpty()) << "a default id is all zeros";
}

TEST(GuidTest, HashTellsIdsApartThatDifferInOneHalfOnly) {
    // Ids built from a counter in either half must not collide in a map.
    std::unordered_set<size_t> hashes;
    for (uint8_t i = 0; i < 64; ++i) {
        Guid low;
        low.Bytes[15] = i;
        Guid high;
        high.Bytes[0] = static_cast<uint8_t>(i + 1);
        hashes.insert(engine::GuidHash{}(low));
        hashes.insert(engine::GuidHash{}(high));
    }
    EXPECT_EQ(hashes.size(), 128u) << "distinct ids should hash apart";
}

}  // namespace
}  // namespace qel::test
