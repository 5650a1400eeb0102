/*
 * Checks the frame format and its incremental reader: a four-byte little-endian length, a 16-byte
 * id and then the payload, where the length counts the id and the payload. Feed takes whatever
 * bytes have arrived, appends finished frames to the caller's vector and keeps the unfinished rest
 * for the next call. A length out of bounds puts the reader in a refused state that lasts until
 * Reset.
 */
#include "engine/editor/FrameCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel::test {
namespace {

using engine::EncodeFrame;
using engine::Frame;
using engine::FrameReader;
using engine::Guid;

// Parse returns an optional that is dereferenced unchecked while statics are set up, so the text
// must be 32 valid hex digits.
const Guid IdA = *Guid::Parse("e34a5702dd353724aa315fb8011f08c3");
const Guid IdB = *Guid::Parse("4d1926c9df5b052469a1c63448b7609a");

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Builds the length field alone, lowest byte first. For 16 + 1001 = 1017, or 0x3F9, the bytes are
// F9 03 00 00.
std::vector<uint8_t> LengthOnly(uint32_t length) {
    return {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length >> 16),
            static_cast<uint8_t>(length >> 24)};
}

TEST(FrameReaderTest, EncodedFramesReadBackWhateverPiecesTheyArriveIn) {
    std::vector<uint8_t> stream;
    const std::vector<std::pair<Guid, std::vector<uint8_t>>> sent = {
        {IdA, {}},  // an empty payload is a frame of the id alone
        {IdB, Bytes("x")},
        {IdA, std::vector<uint8_t>(70000, 0x5a)},  // larger than one socket read and the first reservation
        {IdB, Bytes("last")},
    };
    for (const auto& [id, payload] : sent) {
        const auto frame = EncodeFrame(id, payload);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    EXPECT_EQ(EncodeFrame(IdA, Bytes("x")).size(), 4u + 16u + 1u);
    EXPECT_EQ(EncodeFrame(IdA, Bytes("x"))[0], 17u) << "the length counts the id and the payload, little-endian";

    // Piece sizes: the whole stream at once; a byte at a time (a length
    // split across reads); pieces that straddle every field boundary.
    for (const size_t piece : {stream.size(), size_t{1}, size_t{3}, size_t{7}, size_t{4096}}) {
        // A new reader for each piece size, so state left by one way of cutting the stream cannot
        // help or spoil the next.
        FrameReader reader;
        std::vector<Frame> frames;
        for (size_t at = 0; at < stream.size(); at += piece) {
            // The last piece is usually shorter: n is cut down so the span never runs past the end
            // of the stream.
            const size_t n = std::min(piece, stream.size() - at);
            ASSERT_EQ(reader.Feed({stream.data() + at, n}, frames), FrameReader::Status::Ok) << "piece " << piece;
        }
        ASSERT_EQ(frames.size(), sent.size()) << "piece size " << piece;
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(frames[i].Id, sent[i].first) << "frame " << i << ", piece size " << piece;
            EXPECT_EQ(frames[i].Payload, sent[i].second) << "frame " << i << ", piece size " << piece;
        }
        EXPECT_FALSE(reader.InFrame()) << "nothing is left over after whole frames";
    }
}

TEST(FrameReaderTest, LengthsOutOfBoundsAreRefusedBeforeTheBodyIsRead) {
    struct Case {
        std::vector<uint8_t> bytes;
        const char* error;  // what Error() says
        const char* why;
    };
    // Each message gives the payload size, which is the length less the 16 id bytes: 4294967295 -
    // 16 = 4294967279. Lengths below 16 have no payload size and get the other message.
    const Case cases[] = {
        {LengthOnly(0xFFFFFFFFu), "frame of 4294967279 payload bytes exceeds the limit of 1000",
         "a huge length is refused on its four bytes alone, nothing allocated for it"},
        {LengthOnly(16 + 1001), "frame of 1001 payload bytes exceeds the limit of 1000", "one byte over the bound"},
        {LengthOnly(15), "frame length 15 is shorter than its 16-byte message id", "too short for the id"},
        {LengthOnly(0), "frame length 0 is shorter than its 16-byte message id", "an empty frame has no id"},
    };
    for (const auto& c : cases) {
        FrameReader reader(1000);
        std::vector<Frame> frames;
        auto bytes = c.bytes;
        bytes.insert(bytes.end(), 64, 0xAB);  // body bytes that must stay unread
        EXPECT_EQ(reader.Feed(bytes, frames), FrameReader::Status::Refused) << c.why;
        EXPECT_EQ(reader.Error(), c.error) << c.why;
        EXPECT_TRUE(frames.empty()) << c.why;
        const auto good = EncodeFrame(IdA, Bytes("ok"));
        EXPECT_EQ(reader.Feed(good, frames), FrameReader::Status::Refused)
            << "after a refusal the stream is out of step: nothing more is read (" << c.why << ")";
        EXPECT_TRUE(frames.empty());
    }

    // Exactly at the bound is fine.
    FrameReader reader(1000);
    std::vector<Frame> frames;
    EXPECT_EQ(reader.Feed(EncodeFrame(IdA, std::vector<uint8_t>(1000, 1)), frames), FrameReader::Status::Ok);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].Payload.size(), 1000u);
}

TEST(FrameReaderTest, FramesBeforeARefusedOneAreKeptAndResetStartsAfresh) {
    FrameReader reader(1000);
    std::vector<Frame> frames;
    auto stream = EncodeFrame(IdB, Bytes("before"));
    // A length of 3 cannot hold the id, so it is refused. It follows a whole frame in the same
    // Feed call, which must still hand over that first frame.
    const auto bad = LengthOnly(3);
    stream.insert(stream.end(), bad.begin(), bad.end());
    EXPECT_EQ(reader.Feed(stream, frames), FrameReader::Status::Refused);
    ASSERT_EQ(frames.size(), 1u) << "a sound frame ahead of the bad length was delivered";
    EXPECT_EQ(frames[0].Payload, Bytes("before"));

    reader.Reset();  // a new connection
    frames.clear();
    EXPECT_EQ(reader.Feed(EncodeFrame(IdA, Bytes("after")), frames), FrameReader::Status::Ok);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].Id, IdA);
}

TEST(FrameReaderTest, ReportsHowFarAnUnfinishedFrameGot) {
    // The player warns with these when an editor leaves mid-frame.
    FrameReader reader;
    std::vector<Frame> frames;
    const auto frame = EncodeFrame(IdA, std::vector<uint8_t>(100, 7));
    ASSERT_EQ(reader.Feed({frame.data(), 2}, frames), FrameReader::Status::Ok);
    EXPECT_TRUE(reader.InFrame());
    EXPECT_EQ(reader.BytesRead(), 2u);
    // Zero stands for "not known", since two of the four length bytes cannot tell the size.
    EXPECT_EQ(reader.FrameBytes(), 0u) << "the length is not known yet";
    ASSERT_EQ(reader.Feed({frame.data() + 2, 30}, frames), FrameReader::Status::Ok);
    // The 32 bytes are the length, the id and 12 bytes of payload. FrameBytes() then gives the
    // whole frame with its length field: 4 + 16 + 100 = 120.
    EXPECT_EQ(reader.BytesRead(), 32u);
    EXPECT_EQ(reader.FrameBytes(), frame.size());
    EXPECT_TRUE(frames.empty());
}

}  // namespace
}  // namespace qel::test
