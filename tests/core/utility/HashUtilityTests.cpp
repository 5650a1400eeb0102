/*
 * Checks that text, byte, stream and file hashing agree, and that CRC-32 gives one result however
 * its input is split. Known digests confirm the in-memory functions first; the stream and file
 * tests then use those functions as their reference. A CRC appears either as a number or as four
 * bytes with the least significant first, and the second form is used by the hex text, HashFinal
 * and the CRC stored behind data. File functions throw std::system_error, their Safely variants
 * log and return an empty or zero result, and ranges outside a buffer throw std::out_of_range.
 */
#include "core/utility/CRC32Algorithm.h"
#include "core/utility/HashUtility.h"
#include "engine/runtime/Log.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace qel {
namespace {

using Bytes = std::vector<uint8_t>;

// The C++ standard fixes the output sequence of mt19937 for a given seed, so a failure repeats
// with the same data on every platform. Each draw gives one byte, its low eight bits.
Bytes RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// GoogleTest creates a new fixture object for each test, so every test works in its own TempDir.
class HashFileTest : public ::testing::Test {
protected:
    // The stream is a temporary that is destroyed at the end of the statement, which flushes and
    // closes the file before the path is returned. Binary mode keeps line-end bytes unchanged on
    // Windows. Empty content still creates a file.
    std::string Write(const std::string& name, const Bytes& content) {
        const std::string path = _folder.File(name);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
        return path;
    }
    // Only builds a path; no test writes a file of this name.
    std::string Missing() const { return _folder.File("missing.bin"); }

    test::TempDir _folder;
};

// One input with its expected digests. crcText and crcValue are the same CRC in two forms:
// 0x352441C2 is the bytes C2 41 24 35 from the lowest up, hence "c2412435".
struct KnownVector {
    const char* input;
    const char* md5;
    const char* sha1;
    const char* crcText;
    uint32_t crcValue;
};

// Standard digests; the CRC text is the value's bytes least significant first.
const KnownVector KnownVectors[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709", "00000000", 0},
    {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d", "c2412435", 0x352441C2},
    {"123456789", "25f9e794323b453885f5181f1b624d0b", "f7c3bc1d808e04732adf679965ccc34ca7ae3441", "2639f4cb",
     0xCBF43926},
};

TEST(HashUtilityTest, KnownVectorsForTextBytesAndStreams) {
    for (const auto& v : KnownVectors) {
        const Bytes bytes = AsBytes(v.input);
        EXPECT_EQ(HashUtility::StringMD5(v.input), v.md5) << v.input;
        EXPECT_EQ(HashUtility::BytesMD5(bytes), v.md5) << v.input;
        EXPECT_EQ(HashUtility::StringSHA1(v.input), v.sha1) << v.input;
        EXPECT_EQ(HashUtility::BytesSHA1(bytes), v.sha1) << v.input;
        EXPECT_EQ(HashUtility::StringCRC32(v.input), v.crcText) << v.input;
        EXPECT_EQ(HashUtility::BytesCRC32(bytes), v.crcText) << v.input;
        EXPECT_EQ(HashUtility::StringCRC32Value(v.input), v.crcValue) << v.input;
        EXPECT_EQ(HashUtility::BytesCRC32Value(bytes), v.crcValue) << v.input;

        // Hashing reads a stream to its end, so each function gets a stream of its own.
        std::istringstream md5(v.input), sha1(v.input), crc(v.input), crcValue(v.input);
        EXPECT_EQ(HashUtility::StreamMD5(md5), v.md5) << v.input;
        EXPECT_EQ(HashUtility::StreamSHA1(sha1), v.sha1) << v.input;
        EXPECT_EQ(HashUtility::StreamCRC32(crc), v.crcText) << v.input;
        EXPECT_EQ(HashUtility::StreamCRC32Value(crcValue), v.crcValue) << v.input;
    }
}

// Each byte must give two digits: 0x0F becomes "0f", and dropping its leading zero would shorten
// the digest and make it ambiguous.
TEST(HashUtilityTest, HashBytesToStringIsLowercaseHexInOrder) {
    EXPECT_EQ(HashUtility::HashBytesToString({}), "");
    EXPECT_EQ(HashUtility::HashBytesToString(Bytes{0x00, 0xAB, 0x0F, 0xF0}), "00ab0ff0");
}

TEST(HashUtilityTest, StreamIsHashedFromItsPositionAndStaysUsable) {
    std::istringstream stream("--abc");
    // Skips the two dashes, so the expected value is the known CRC text of "abc".
    stream.seekg(2);
    EXPECT_EQ(HashUtility::StreamCRC32(stream), "c2412435");
    // A read that runs into the end sets eofbit and failbit on the stream. They must be cleared
    // after hashing, since a failbit left behind would make the seekg below fail.
    EXPECT_TRUE(stream.good()) << "end of data is not a failure of the caller's stream";
    stream.seekg(0);
    EXPECT_EQ(HashUtility::StreamMD5(stream), HashUtility::StringMD5("--abc"));
}

TEST(HashUtilityTest, StreamsLongerThanOneChunkMatchOnePass) {
    // Crosses the 1 MiB read chunk twice and ends off a block boundary.
    const Bytes data = RandomBytes((size_t{2} << 20) + 123, 7);
    const std::string text(data.begin(), data.end());
    std::istringstream md5(text), sha1(text), crc(text);
    EXPECT_EQ(HashUtility::StreamMD5(md5), HashUtility::BytesMD5(data));
    EXPECT_EQ(HashUtility::StreamSHA1(sha1), HashUtility::BytesSHA1(data));
    EXPECT_EQ(HashUtility::StreamCRC32Value(crc), HashUtility::BytesCRC32Value(data));
}

TEST_F(HashFileTest, FileVariantsHashTheWholeFile) {
    const Bytes data = RandomBytes(100000, 3);
    const std::string path = Write("data.bin", data);
    EXPECT_EQ(HashUtility::FileMD5(path), HashUtility::BytesMD5(data));
    EXPECT_EQ(HashUtility::FileSHA1(path), HashUtility::BytesSHA1(data));
    EXPECT_EQ(HashUtility::FileCRC32(path), HashUtility::BytesCRC32(data));
    EXPECT_EQ(HashUtility::FileCRC32Value(path), HashUtility::BytesCRC32Value(data));
    EXPECT_EQ(HashUtility::FileMD5Safely(path), HashUtility::BytesMD5(data));
    EXPECT_EQ(HashUtility::FileCRC32ValueSafely(path), HashUtility::BytesCRC32Value(data));

    // An empty file is a valid input and not an error: it gives the digests of empty data, as in
    // the first known vector.
    const std::string empty = Write("empty.bin", {});
    EXPECT_EQ(HashUtility::FileCRC32(empty), "00000000");
    EXPECT_EQ(HashUtility::FileMD5(empty), "d41d8cd98f00b204e9800998ecf8427e");
}

// The folder case means that checking the open alone is not enough; a failed read must be reported
// too, or the folder would hash like an empty file.
TEST_F(HashFileTest, UnreadableFileThrowsNamingThePath) {
    const std::string unreadable[] = {
        Missing(),      // no such file
        _folder.Str(),  // a folder opens but cannot be read as a file
    };
    const std::function<void(const std::string&)> hashes[] = {
        [](auto& p) { HashUtility::FileMD5(p); },
        [](auto& p) { HashUtility::FileSHA1(p); },
        [](auto& p) { HashUtility::FileCRC32(p); },
        [](auto& p) { HashUtility::FileCRC32Value(p); },
    };
    for (const auto& path : unreadable) {
        for (const auto& hash : hashes) {
            // Catches by hand because the message has to be inspected for the path. Another
            // exception type is not caught here and fails the test.
            try {
                hash(path);
                ADD_FAILURE() << "no error for " << path;
            } catch (const std::system_error& e) {
                EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
            }
        }
    }
}

TEST_F(HashFileTest, SafelyVariantsLogOnceAndReturnEmpty) {
    const std::string path = Missing();
    // Zero is also the CRC of empty data, so for the numeric variant the log entry is what marks a
    // failure.
    const std::function<bool()> safely[] = {
        [&] { return HashUtility::FileMD5Safely(path).empty(); },
        [&] { return HashUtility::FileSHA1Safely(path).empty(); },
        [&] { return HashUtility::FileCRC32Safely(path).empty(); },
        [&] { return HashUtility::FileCRC32ValueSafely(path) == 0; },
    };
    for (const auto& call : safely) {
        // A new capture for each call keeps the entries of one variant from being counted for the
        // next.
        engine::ScopedLogCapture capture;
        EXPECT_TRUE(call());
        ASSERT_EQ(capture.Entries().size(), 1u) << "exactly one entry, and nothing else";
        EXPECT_EQ(capture.Entries()[0].Type, engine::LogType::Exception);
        EXPECT_NE(capture.Entries()[0].Message.find(path), std::string::npos) << capture.Entries()[0].Message;
    }
}

// Append takes the finished CRC of the bytes so far and returns the finished CRC including the new
// ones, starting from 0. No other state passes between calls, so any split must give the same
// value.
TEST(CRC32AlgorithmTest, AppendingAnySplitEqualsOnePass) {
    // 100 bytes: splits fall before, inside and after every 16-byte block.
    const Bytes data = RandomBytes(100, 11);
    const uint32_t whole = CRC32Algorithm::Compute(data);
    ASSERT_EQ(whole, CRC32Algorithm::Compute(data, 0, data.size()));
    // Both ends are included, so at cut 0 the first piece is empty and at cut 100 the second one
    // is.
    for (size_t cut = 0; cut <= data.size(); ++cut) {
        const uint32_t first = CRC32Algorithm::Append(0, data, 0, cut);
        EXPECT_EQ(CRC32Algorithm::Append(first, data, cut, data.size() - cut), whole) << "cut at " << cut;
    }
    // Three pieces: [0, a), [a, b) and [b, 100). With a = 1 and b = 8 they have 1, 7 and 92 bytes;
    // with b equal to a the middle one is empty. The calls mix the span overload with the offset
    // and length overload, which must agree.
    for (size_t a = 1; a < 40; a += 3) {
        for (size_t b = a; b < 60; b += 7) {
            uint32_t crc = CRC32Algorithm::Append(0, std::span(data).first(a));
            crc = CRC32Algorithm::Append(crc, data, a, b - a);
            crc = CRC32Algorithm::Append(crc, std::span(data).subspan(b));
            EXPECT_EQ(crc, whole) << "cuts at " << a << " and " << b;
        }
    }
}

TEST(CRC32AlgorithmTest, IncrementalObjectFinishesLeastSignificantByteFirst) {
    const Bytes data = AsBytes("123456789");
    CRC32Algorithm crc;
    // The size is in bits, matching the four bytes that HashFinal returns.
    EXPECT_EQ(crc.HashSize(), 32);
    crc.HashCore(AsBytes("garbage"), 0, 7);
    crc.Initialize();  // must forget the garbage
    crc.HashCore(data, 0, 4);
    // An empty block between the two parts must leave the running CRC as it is.
    crc.HashCore(data, 4, 0);
    crc.HashCore(data, 4, 5);
    // The bytes 26 39 F4 CB, read from the lowest up, are the number 0xCBF43926 that CRCValue
    // gives.
    EXPECT_EQ(crc.HashFinal(), (std::array<uint8_t, 4>{0x26, 0x39, 0xF4, 0xCB}));
    EXPECT_EQ(crc.CRCValue(), 0xCBF43926u);
}

TEST(CRC32AlgorithmTest, RangesOutsideTheInputAreRejected) {
    const Bytes data(10);
    struct Case {
        const char* what;
        size_t offset;
        size_t length;
    };
    // In the last case 1 plus the largest size_t wraps to 0, so a check of offset + length against
    // the size would pass. The length has to be compared with what remains behind the offset. An
    // offset of 11 is refused even with length 0.
    const Case cases[] = {
        {"runs one past the end", 5, 6},
        {"starts past the end", 11, 0},
        {"negative offset from a signed caller", static_cast<size_t>(-1), 1},
        {"offset + length wraps around", 1, static_cast<size_t>(-1)},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(CRC32Algorithm::Append(0, data, c.offset, c.length), std::out_of_range) << c.what;
        EXPECT_THROW(CRC32Algorithm::IsValidWithCrcAtEnd(data, c.offset, c.length), std::out_of_range) << c.what;
        CRC32Algorithm crc;
        EXPECT_THROW(crc.HashCore(data, c.offset, c.length), std::out_of_range) << c.what;
    }
    // An offset equal to the size is still in range as long as the length is 0.
    EXPECT_EQ(CRC32Algorithm::Append(0x1234, data, 10, 0), 0x1234u) << "an empty range keeps the initial value";
}

TEST(CRC32AlgorithmTest, CrcWrittenToTheEndValidatesAndAnyFlippedByteFails) {
    Bytes buffer = RandomBytes(64, 5);
    // The last four of the 64 bytes are reserved for the CRC, so it covers bytes 0 to 59 and is
    // stored at 60 to 63, lowest byte first.
    const uint32_t crc = CRC32Algorithm::ComputeAndWriteToEnd(buffer);
    EXPECT_EQ(crc, CRC32Algorithm::Compute(buffer, 0, 60));
    EXPECT_EQ(buffer[60], static_cast<uint8_t>(crc));
    EXPECT_EQ(buffer[63], static_cast<uint8_t>(crc >> 24));
    EXPECT_TRUE(CRC32Algorithm::IsValidWithCrcAtEnd(buffer));
    // Covers the four stored CRC bytes as well as the data. CRC-32 detects every single-bit
    // change, so each damaged copy must fail.
    for (size_t i = 0; i < buffer.size(); ++i) {
        Bytes damaged = buffer;
        damaged[i] ^= 0x01;
        EXPECT_FALSE(CRC32Algorithm::IsValidWithCrcAtEnd(damaged)) << "flipped byte " << i;
    }

    // A range in the middle: the CRC goes right behind it, the rest is untouched.
    Bytes framed(20, 0xEE);
    // The data is bytes 3 to 12 and the CRC goes to 13 to 16. The writer takes the data length,
    // 10, whereas the check takes the length with the CRC, 14. Bytes 2 and 17 are the neighbours
    // on either side.
    CRC32Algorithm::ComputeAndWriteToEnd(framed, 3, 10);
    EXPECT_TRUE(CRC32Algorithm::IsValidWithCrcAtEnd(framed, 3, 14));
    EXPECT_EQ(framed[2], 0xEE);
    EXPECT_EQ(framed[17], 0xEE);
    Bytes exact(14);
    EXPECT_NO_THROW(CRC32Algorithm::ComputeAndWriteToEnd(exact, 0, 10)) << "four bytes left is enough";
}

TEST(CRC32AlgorithmTest, CrcAtEndNeedsRoomForFourBytes) {
    const std::string noRoom = "Length of data should be less than array length - 4 bytes of CRC data";
    const std::string tooShort = "Input array should be 4 bytes at least";
    // Returns the text of the std::out_of_range thrown by call, or a fixed text when nothing is
    // thrown, so a single comparison covers both the exception and its message.
    auto message = [](const std::function<void()>& call) -> std::string {
        try {
            call();
        } catch (const std::out_of_range& e) {
            return e.what();
        }
        return "no out_of_range";
    };
    Bytes ten(10, 0xAA);
    Bytes three(3, 0xAA);
    // Data and CRC would end at 7 + 4 = 11, one byte past the buffer. The next call has no data at
    // all but would still need bytes 8 to 11.
    EXPECT_EQ(message([&] { CRC32Algorithm::ComputeAndWriteToEnd(ten, 0, 7); }), noRoom);
    EXPECT_EQ(message([&] { CRC32Algorithm::ComputeAndWriteToEnd(ten, 8, 0); }), noRoom);
    EXPECT_EQ(message([&] { CRC32Algorithm::ComputeAndWriteToEnd(ten, 11, 0); }), noRoom);
    EXPECT_EQ(message([&] { CRC32Algorithm::ComputeAndWriteToEnd(three); }), tooShort);
    EXPECT_EQ(message([&] { CRC32Algorithm::IsValidWithCrcAtEnd(three); }), tooShort);
    EXPECT_EQ(ten, Bytes(10, 0xAA)) << "nothing is written on error";
    EXPECT_EQ(three, Bytes(3, 0xAA));
}

}  // namespace
}  // namespace qel
