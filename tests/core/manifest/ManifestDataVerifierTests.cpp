/*
 * Compares the stepwise manifest check with the one-call check over the same data and hash. A
 * verifier is stepped with a given piece size until it reports the end, and its outcome is then
 * read; before the end Matches must be false, whatever the result will be.
 */
#include "core/manifest/ManifestDataVerifier.h"
#include "core/manifest/ManifestTools.h"
#include "core/utility/HashUtility.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qel::test {
namespace {

// Any piece size must give the one-call check's answer, a piece boundary
// falling inside the data, on its last byte or past it.
TEST(ManifestDataVerifierTest, PiecesGiveTheOneCallOutcome) {
    std::vector<uint8_t> data(1000);
    // The pattern wraps at 256 and 7 is odd, so any 256 bytes in a row differ from one another,
    // and a skipped or repeated piece would change the hash.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
    const std::string md5 = HashUtility::BytesMD5(data);
    const std::string crc = HashUtility::BytesCRC32(data);
    std::string upper = crc;
    // The uppercase case needs at least one letter in the CRC text; with digits alone, upper would
    // equal crc and match. Keep this in mind when changing the data.
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string lastByteOff = md5;
    lastByteOff.back() = lastByteOff.back() == '0' ? '1' : '0';

    const struct {
        std::vector<uint8_t> data;
        std::string hash;
        bool ok;
        const char* why;
    } cases[] = {
        {data, md5, true, "32 characters: MD5"},
        {data, crc, true, "other lengths: CRC-32 text"},
        {data, lastByteOff, false, "a digest that differs only at the end"},
        {data, upper, false, "uppercase never matches"},
        {data, md5.substr(0, 8), false, "8 characters of MD5 are compared as CRC-32"},
        {data, "", false, "empty hash"},
        {{}, HashUtility::BytesMD5({}), false, "empty data is never valid"},
        {{data.begin(), data.begin() + 1}, HashUtility::BytesMD5({data.data(), 1}), true, "a single byte"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(ManifestTools::VerifyManifestData(c.data, c.hash), c.ok) << c.why << ": the one-call check";
        // For 1000 bytes, 999 leaves one byte for a second step, 1000 ends on the last byte and
        // 4096 goes past it. A piece of 0 must still move on, as the step limit would otherwise
        // end the loop with IsDone false.
        for (const size_t piece : {size_t{0}, size_t{1}, size_t{7}, size_t{999}, size_t{1000}, size_t{4096}}) {
            ManifestDataVerifier verifier(c.data, c.hash);
            int steps = 0;
            while (!verifier.Step(piece) && steps < 10000) {
                EXPECT_FALSE(verifier.Matches()) << c.why << ": no outcome before the last byte";
                ++steps;
            }
            EXPECT_TRUE(verifier.IsDone()) << c.why << ", pieces of " << piece;
            EXPECT_EQ(verifier.Matches(), c.ok) << c.why << ", pieces of " << piece;
            EXPECT_TRUE(verifier.Step(piece)) << c.why << ": a finished check stays finished";
            EXPECT_EQ(verifier.Matches(), c.ok) << c.why;
        }
    }
}

// The check must hash every byte once, in order: stopping early or
// skipping a piece would still finish, with the wrong outcome.
TEST(ManifestDataVerifierTest, OnlyTheLastPieceFinishes) {
    const std::vector<uint8_t> data(10, 0x5A);
    ManifestDataVerifier verifier(data, HashUtility::BytesMD5(data));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(verifier.Step(3)) << "byte " << (i + 1) * 3 << " of 10";
    EXPECT_FALSE(verifier.IsDone());
    EXPECT_TRUE(verifier.Step(3)) << "the tenth byte ends it";
    EXPECT_TRUE(verifier.Matches());
}

}  // namespace
}  // namespace qel::test
