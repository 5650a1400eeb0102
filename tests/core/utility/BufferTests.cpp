/*
 * Pins the byte format shared by BufferWriter and BufferReader: little-endian integers, and
 * strings and arrays led by a two-byte count. Writer layouts are compared with spelled-out bytes
 * and reader input is often built by hand, so a mistake made alike in both classes cannot cancel
 * out. Both classes keep a position that successful calls advance, which makes the order of calls
 * part of each test. Running out of input or capacity must give std::out_of_range, while a length
 * too large for its count gives FormatError. The last test also watches the allocator when built
 * with AddressSanitizer.
 */
#include "core/utility/BufferReader.h"
#include "core/utility/BufferWriter.h"
#include "core/utility/FormatError.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// Under ASan the allocator lets us watch every allocation; that is how the
// hostile-count test proves it fails before allocating.
#if defined(__SANITIZE_ADDRESS__)
#define QEL_WATCH_ALLOCATIONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The __has_feature check has its own nested #if because a compiler without that operator could
// not parse it as part of the #elif condition.
#define QEL_WATCH_ALLOCATIONS 1
#endif
#endif

#ifdef QEL_WATCH_ALLOCATIONS
// The sanitizer runtime supplies the definition, so this declaration must match its signature. A
// zero result means that the hooks were not installed.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*));
#endif

namespace qel {
namespace {

using Bytes = std::vector<uint8_t>;

// Runs write on a fresh writer and returns the bytes by value, so they outlive the local writer.
// The writer does not grow: a case that needs more than 1024 bytes must pass its own capacity.
Bytes Written(const std::function<void(BufferWriter&)>& write, int32_t capacity = 1024) {
    BufferWriter writer(capacity);
    write(writer);
    return writer.GetBytes();
}

// Puts a two-byte count, low byte first, before the payload: count 3 with 'a', 'b' gives 03 00 61
// 62. The count is not compared with the payload, which is what lets tests build input whose count
// promises more than follows.
Bytes WithCount(uint16_t count, Bytes payload) {
    payload.insert(payload.begin(), {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)});
    return payload;
}

// Each row runs on its own writer through Written, so rows do not depend on each other. The
// expected bytes are literals rather than computed values, which makes this table the reference
// for the format.
TEST(BufferWriterTest, WritesExactLittleEndianLayouts) {
    struct Case {
        const char* what;
        std::function<void(BufferWriter&)> write;
        Bytes expected;
    };
    // These vectors have names because the row lambdas capture them by reference and run later, in
    // the loop. The strings become 02 00, then 01 00 61, then 00 00: the array count, followed by
    // each item with a count of its own.
    const std::vector<std::string> strings = {"a", ""};
    const std::vector<int32_t> ints = {1, -1};
    const std::vector<int64_t> longs = {0x0102030405060708};
    const Case cases[] = {
        {"int32 low byte first", [](auto& w) { w.WriteInt32(1); }, {0x01, 0x00, 0x00, 0x00}},
        {"uint16 low byte first", [](auto& w) { w.WriteUInt16(0x1234); }, {0x34, 0x12}},
        {"int16 negative is two's complement", [](auto& w) { w.WriteInt16(-2); }, {0xFE, 0xFF}},
        {"uint32 byte order", [](auto& w) { w.WriteUInt32(0x01020304); }, {0x04, 0x03, 0x02, 0x01}},
        {"int64 -1 is eight FF", [](auto& w) { w.WriteInt64(-1); }, Bytes(8, 0xFF)},
        {"uint64 byte order",
         [](auto& w) { w.WriteUInt64(0x0102030405060708); },
         {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
        {"bool true is 1", [](auto& w) { w.WriteBool(true); }, {0x01}},
        {"bool false is 0", [](auto& w) { w.WriteBool(false); }, {0x00}},
        {"byte", [](auto& w) { w.WriteByte(0xAB); }, {0xAB}},
        {"bytes copied as they are",
         [](auto& w) {
             w.WriteBytes(Bytes{9, 8});
         },
         {0x09, 0x08}},
        {"empty string is count 0", [](auto& w) { w.WriteUTF8(""); }, {0x00, 0x00}},
        {"string count then UTF-8, no terminator", [](auto& w) { w.WriteUTF8("abc"); }, {0x03, 0x00, 0x61, 0x62, 0x63}},
        {"string count is bytes, not characters", [](auto& w) { w.WriteUTF8("\xC3\xA9"); }, {0x02, 0x00, 0xC3, 0xA9}},
        {"int32 array",
         [&](auto& w) { w.WriteInt32Array(ints); },
         {0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"int64 array",
         [&](auto& w) { w.WriteInt64Array(longs); },
         {0x01, 0x00, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
        {"absent array is count 0", [](auto& w) { w.WriteInt64Array({}); }, {0x00, 0x00}},
        {"string array", [&](auto& w) { w.WriteUTF8Array(strings); }, {0x02, 0x00, 0x01, 0x00, 0x61, 0x00, 0x00}},
        {"values follow each other without gaps",
         [](auto& w) {
             // The int16 starts at offset 1, so alignment padding would show up as an extra byte
             // between 01 and 02.
             w.WriteByte(1);
             w.WriteInt16(2);
             w.WriteBool(true);
         },
         {0x01, 0x02, 0x00, 0x01}},
    };
    for (const auto& c : cases) EXPECT_EQ(Written(c.write), c.expected) << c.what;
}

// The format carries no type tags, so the reads must mirror the writes in kind and order. One
// value read with the wrong width shifts everything after it, and the final read past the end
// catches bytes left over.
TEST(BufferRoundTripTest, EveryKindReadsBackWhatWasWritten) {
    const std::vector<int32_t> ints = {0, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    const std::vector<int64_t> longs = {std::numeric_limits<int64_t>::min(), -1, std::numeric_limits<int64_t>::max()};
    // The last string mixes sequences of one to four bytes: 9 characters in 15 bytes. A count
    // taken in characters would cut the text and misplace all later reads.
    const std::vector<std::string> strings = {"", "plain", "h\xC3\xA9llo \xE2\x9C\x93 \xF0\x9F\x98\x80"};
    const Bytes raw = {0, 1, 2, 255};

    BufferWriter writer(4096);
    writer.WriteBytes(raw);
    writer.WriteByte(0xFE);
    writer.WriteBool(true);
    writer.WriteBool(false);
    writer.WriteInt16(std::numeric_limits<int16_t>::min());
    writer.WriteUInt16(std::numeric_limits<uint16_t>::max());
    writer.WriteInt32(std::numeric_limits<int32_t>::min());
    writer.WriteUInt32(std::numeric_limits<uint32_t>::max());
    writer.WriteInt64(std::numeric_limits<int64_t>::min());
    writer.WriteUInt64(std::numeric_limits<uint64_t>::max());
    writer.WriteUTF8(strings[2]);
    writer.WriteUTF8("skipped");
    writer.WriteInt32Array(ints);
    writer.WriteInt64Array(longs);
    writer.WriteUTF8Array(strings);
    writer.WriteInt32Array({});
    const Bytes bytes = writer.GetBytes();

    BufferReader reader(bytes);
    // For a reader, Capacity is the size of the input it was given.
    EXPECT_EQ(reader.Capacity(), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(reader.ReadBytes(static_cast<int32_t>(raw.size())), raw);
    EXPECT_EQ(reader.ReadByte(), 0xFE);
    EXPECT_TRUE(reader.ReadBool());
    EXPECT_FALSE(reader.ReadBool());
    EXPECT_EQ(reader.ReadInt16(), std::numeric_limits<int16_t>::min());
    EXPECT_EQ(reader.ReadUInt16(), std::numeric_limits<uint16_t>::max());
    EXPECT_EQ(reader.ReadInt32(), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(reader.ReadUInt32(), std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(reader.ReadInt64(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(reader.ReadUInt64(), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(reader.ReadUTF8(), strings[2]);
    // Must step over 9 bytes, the two of the count and the seven of "skipped"; otherwise the next
    // read would take its array count from the wrong place.
    reader.SkipUTF8();
    EXPECT_EQ(reader.ReadInt32Array(), ints);
    EXPECT_EQ(reader.ReadInt64Array(), longs);
    EXPECT_EQ(reader.ReadUTF8Array(), strings);
    // An empty array still occupies its two count bytes, so it has to be read for the reader to
    // reach the end.
    EXPECT_TRUE(reader.ReadInt32Array().empty());
    EXPECT_THROW(reader.ReadByte(), std::out_of_range) << "the reader must have consumed exactly what was written";
}

// Signedness exists only in the method called, not in the bytes. -1 is stored as FF FF FF FF and
// reads back unsigned as 0xFFFFFFFF; 0x8000 is stored as 00 80 and reads back signed as -32768.
TEST(BufferRoundTripTest, SignedAndUnsignedShareOneEncoding) {
    const Bytes bytes = Written([](auto& w) {
        w.WriteInt32(-1);
        w.WriteUInt16(0x8000);
    });
    BufferReader reader(bytes);
    EXPECT_EQ(reader.ReadUInt32(), 0xFFFFFFFFu);
    EXPECT_EQ(reader.ReadInt16(), std::numeric_limits<int16_t>::min());
}

// The limit follows from the 16-bit count, whose largest value is 65535. The test checks both
// sides of it: the longest accepted input makes a full round trip, and one item more is refused.
TEST(BufferWriterTest, LimitsAre65535BytesPerStringAnd65535ItemsPerArray) {
    // One MiB holds even the largest refused input, 65536 int64 values or 524288 bytes plus the
    // count. Lack of room therefore cannot be the cause of a refusal below.
    const int32_t capacity = 1 << 20;
    const std::string stringMessage = "Write string length cannot be greater than 65535 !";
    const std::string arrayMessage = "Write array length cannot be greater than 65535 !";
    // Writes a marker byte first, so finding exactly {7} afterwards proves that the refused call
    // did not move the position. Only FormatError is caught; an exception of another type leaves
    // the lambda and fails the test.
    auto expectFormatError = [&](const std::function<void(BufferWriter&)>& write, const std::string& message,
                                 const char* what) {
        BufferWriter writer(capacity);
        writer.WriteByte(7);
        try {
            write(writer);
            ADD_FAILURE() << what << ": no FormatError";
        } catch (const FormatError& e) {
            EXPECT_EQ(e.what(), message) << what;
        }
        EXPECT_EQ(writer.GetBytes(), Bytes{7}) << what << ": nothing may be written";
    };

    const std::string longest(65535, 'x');
    const Bytes stringBytes = Written([&](auto& w) { w.WriteUTF8(longest); }, capacity);
    // Two count bytes plus 65535 bytes of text.
    ASSERT_EQ(stringBytes.size(), 65537u);
    EXPECT_EQ(stringBytes[0], 0xFF);
    EXPECT_EQ(stringBytes[1], 0xFF);
    EXPECT_EQ(BufferReader(stringBytes).ReadUTF8(), longest);

    const std::vector<int32_t> most(65535, 3);
    const Bytes arrayBytes = Written([&](auto& w) { w.WriteInt32Array(most); }, capacity);
    // Two count bytes plus 262140 bytes of payload. The count is in items, so it reads FF FF
    // although the payload is four times as long.
    ASSERT_EQ(arrayBytes.size(), 2u + 65535u * 4u);
    EXPECT_EQ(arrayBytes[0], 0xFF);
    EXPECT_EQ(arrayBytes[1], 0xFF);
    EXPECT_EQ(BufferReader(arrayBytes).ReadInt32Array(), most);

    const std::string tooLong(65536, 'x');
    const std::vector<int32_t> tooManyInts(65536);
    const std::vector<int64_t> tooManyLongs(65536);
    const std::vector<std::string> tooManyStrings(65536);
    // The first item is valid on purpose. A writer that checked each item only when it came to it
    // would already have stored the array count and "fine" before failing, so all items must be
    // checked before the first byte stays.
    const std::vector<std::string> oneTooLong = {"fine", tooLong};
    expectFormatError([&](auto& w) { w.WriteUTF8(tooLong); }, stringMessage, "string of 65536 bytes");
    expectFormatError([&](auto& w) { w.WriteInt32Array(tooManyInts); }, arrayMessage, "int32 array of 65536");
    expectFormatError([&](auto& w) { w.WriteInt64Array(tooManyLongs); }, arrayMessage, "int64 array of 65536");
    expectFormatError([&](auto& w) { w.WriteUTF8Array(tooManyStrings); }, arrayMessage, "string array of 65536");
    expectFormatError([&](auto& w) { w.WriteUTF8Array(oneTooLong); }, stringMessage,
                      "string array with an over-long item leaves no half array");
}

// The int32 takes four of the five bytes, and each failing write then needs more than the one byte
// left. A write must check its whole size first, or a partial value would use up the last byte.
TEST(BufferWriterTest, CapacityIsFixedAndOverflowWritesNothing) {
    BufferWriter writer(5);
    EXPECT_EQ(writer.Capacity(), 5);
    writer.WriteInt32(0x11223344);
    EXPECT_THROW(writer.WriteInt16(1), std::out_of_range);
    // Needs four bytes, two for the count and two for the text.
    EXPECT_THROW(writer.WriteUTF8("ab"), std::out_of_range);
    const std::vector<std::string> strings = {"", ""};  // fits by count, not by its items
    EXPECT_THROW(writer.WriteUTF8Array(strings), std::out_of_range);
    writer.WriteByte(0x55);  // the last byte still fits
    // The 0x55 directly behind the int32 shows that the three failed writes left the position at
    // 4.
    EXPECT_EQ(writer.GetBytes(), (Bytes{0x44, 0x33, 0x22, 0x11, 0x55}));
    EXPECT_THROW(writer.WriteBytes(Bytes{1}), std::out_of_range);
    EXPECT_THROW(BufferWriter(-1), std::invalid_argument);
}

TEST(BufferWriterTest, ClearRewindsForTheNextRecord) {
    BufferWriter writer(16);
    // Fills eight bytes with FF, so old content showing through after Clear would be visible in
    // the two-byte results below.
    writer.WriteInt64(-1);
    writer.Clear();
    EXPECT_TRUE(writer.GetBytes().empty());
    writer.WriteUInt16(0x0102);
    EXPECT_EQ(writer.GetBytes(), (Bytes{0x02, 0x01}));

    std::ostringstream stream;
    stream << "head:";
    writer.WriteToStream(stream);
    EXPECT_EQ(stream.str(), std::string("head:\x02\x01")) << "writes only up to the position, at the stream's position";
}

TEST(BufferReaderTest, BoolIsTrueOnlyForOne) {
    // The values 2 and 255 tell a comparison with 1 apart from a plain nonzero test, which would
    // read both as true.
    const Bytes bytes = {0, 1, 2, 255};
    BufferReader reader(bytes);
    EXPECT_FALSE(reader.ReadBool());
    EXPECT_TRUE(reader.ReadBool());
    EXPECT_FALSE(reader.ReadBool()) << "2 is not true";
    EXPECT_FALSE(reader.ReadBool()) << "255 is not true";
}

// Validity depends on the number of bytes and not on their content: a single zero byte is enough,
// while an empty vector and a default span are not.
TEST(BufferReaderTest, IsValidNeedsBytes) {
    const Bytes empty;
    const Bytes one = {0};
    EXPECT_FALSE(BufferReader(empty).IsValid());
    EXPECT_FALSE(BufferReader(std::span<const uint8_t>()).IsValid());
    EXPECT_TRUE(BufferReader(one).IsValid());
    EXPECT_EQ(BufferReader(one).Capacity(), 1);
}

TEST(BufferReaderTest, EmptyStringAndArrayReadAsEmpty) {
    // Eight zero bytes are four counts of zero, one for each read below; each read must take
    // exactly two bytes for the last one to succeed.
    const Bytes bytes = {0, 0, 0, 0, 0, 0, 0, 0};
    BufferReader reader(bytes);
    EXPECT_EQ(reader.ReadUTF8(), "");
    EXPECT_TRUE(reader.ReadInt32Array().empty());
    EXPECT_TRUE(reader.ReadInt64Array().empty());
    EXPECT_TRUE(reader.ReadUTF8Array().empty());
}

TEST(BufferReaderTest, MalformedUTF8BecomesReplacementCharacters) {
    // The UTF-8 form of U+FFFD. It takes three bytes, so decoded text can be longer than its
    // input: a single 0x80 becomes three bytes.
    const std::string R = "\xEF\xBF\xBD";
    struct Case {
        const char* what;
        std::string input;
        std::string expected;
    };
    // One replacement stands for the longest piece that could still begin a valid sequence. E2 82
    // is such a piece and gives one. After E0 a byte 80 is not allowed, so E0, 80 and AF are
    // replaced one by one, giving three. Some literals are split in two because a hex escape would
    // otherwise swallow a following letter such as A or b.
    const Case cases[] = {
        {"valid multi-byte text passes unchanged", "h\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80",
         "h\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80"},
        {"byte that never starts a sequence",
         "a\xFF"
         "b",
         "a" + R + "b"},
        {"lone continuation byte", "\x80", R},
        {"lead byte followed by ASCII keeps the ASCII", "\xC3(", R + "("},
        {"sequence cut by the end is one replacement", "\xE2\x82", R},
        {"cut four-byte sequence before ASCII",
         "\xF0\x9F\x98"
         "A",
         R + "A"},
        {"overlong encoding of '/'", "\xC0\xAF", R + R},
        {"overlong three-byte form", "\xE0\x80\xAF", R + R + R},
        {"UTF-16 surrogate", "\xED\xA0\x80", R + R + R},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
    };
    for (const auto& c : cases) {
        // The count is the input length in bytes, so C3 28 is laid out as 02 00 C3 28, followed by
        // the sentinel.
        Bytes bytes = WithCount(static_cast<uint16_t>(c.input.size()), Bytes(c.input.begin(), c.input.end()));
        bytes.push_back(0x5A);  // sentinel: the read must advance by the byte count, not the decoded length
        BufferReader reader(bytes);
        EXPECT_EQ(reader.ReadUTF8(), c.expected) << c.what;
        EXPECT_EQ(reader.ReadByte(), 0x5A) << c.what;
    }
}

// The first skip passes 12 bytes, a count and ten characters, and the second passes only the two
// count bytes of an empty string. The final byte is then at offset 14.
TEST(BufferReaderTest, SkipUTF8StepsOverTheString) {
    const Bytes bytes = Written([](auto& w) {
        w.WriteUTF8("not needed");
        w.WriteUTF8("");
        w.WriteByte(7);
    });
    BufferReader reader(bytes);
    reader.SkipUTF8();
    reader.SkipUTF8();
    EXPECT_EQ(reader.ReadByte(), 7);
}

// Checks that a short read ends in one exception type, whether the count, the payload or a nested
// item is cut. Callers can thus handle truncated input in one place.
TEST(BufferReaderTest, TruncatedInputOfEveryKindThrowsOutOfRange) {
    struct Case {
        const char* what;
        Bytes input;
        std::function<void(BufferReader&)> read;
    };
    // Array cases are one byte short to hit the exact boundary: count 2 of int32 needs 8 bytes and
    // finds 7. Bytes(7) means seven zero bytes, while {3} is a single byte. A negative size must
    // be refused before it is converted to an unsigned one, where -1 would become huge.
    const Case cases[] = {
        {"byte from nothing", {}, [](auto& r) { r.ReadByte(); }},
        {"bool from nothing", {}, [](auto& r) { r.ReadBool(); }},
        {"int16 from 1 byte", {1}, [](auto& r) { r.ReadInt16(); }},
        {"uint16 from 1 byte", {1}, [](auto& r) { r.ReadUInt16(); }},
        {"int32 from 3 bytes", {1, 2, 3}, [](auto& r) { r.ReadInt32(); }},
        {"uint32 from 3 bytes", {1, 2, 3}, [](auto& r) { r.ReadUInt32(); }},
        {"int64 from 7 bytes", Bytes(7), [](auto& r) { r.ReadInt64(); }},
        {"uint64 from 7 bytes", Bytes(7), [](auto& r) { r.ReadUInt64(); }},
        {"bytes beyond the end", {1, 2}, [](auto& r) { r.ReadBytes(3); }},
        {"negative byte count", {1, 2}, [](auto& r) { r.ReadBytes(-1); }},
        {"string count cut", {3}, [](auto& r) { r.ReadUTF8(); }},
        {"string shorter than its count", WithCount(3, {'a', 'b'}), [](auto& r) { r.ReadUTF8(); }},
        {"skipped string shorter than its count", WithCount(3, {'a', 'b'}), [](auto& r) { r.SkipUTF8(); }},
        {"int32 array count cut", {2}, [](auto& r) { r.ReadInt32Array(); }},
        {"int32 array one byte short", WithCount(2, Bytes(7)), [](auto& r) { r.ReadInt32Array(); }},
        {"int64 array one byte short", WithCount(1, Bytes(7)), [](auto& r) { r.ReadInt64Array(); }},
        {"string array missing an item", WithCount(2, {1, 0, 'a'}), [](auto& r) { r.ReadUTF8Array(); }},
        {"string array with a cut item", WithCount(1, {5, 0, 'a'}), [](auto& r) { r.ReadUTF8Array(); }},
    };
    for (const auto& c : cases) {
        BufferReader reader(c.input);
        EXPECT_THROW(c.read(reader), std::out_of_range) << c.what;
    }
}

// After ten bytes are read, the position is 10 and two bytes remain, so an int32 does not fit. The
// message names the size asked for, the position before the read and the total, and its wording is
// pinned exactly.
TEST(BufferReaderTest, OverflowMessageSaysWhereAndHowMuch) {
    const Bytes bytes(12);
    BufferReader reader(bytes);
    reader.ReadBytes(10);
    try {
        reader.ReadInt32();
        FAIL() << "expected out_of_range";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Buffer overflow : read 4 bytes at 10 of 12");
    }
}

#ifdef QEL_WATCH_ALLOCATIONS
// Per thread, so allocations of other threads in the test binary do not count.
thread_local bool g_watching = false;
// Holds the largest single request and not a sum, so the small allocations made while throwing
// cannot add up to a false failure.
thread_local size_t g_largestAllocation = 0;

// Runs inside the allocator, so it must not allocate: that would enter the hook again. It only
// compares and stores.
void OnMalloc(const volatile void*, size_t size) {
    if (g_watching && size > g_largestAllocation) g_largestAllocation = size;
}
// Empty because the install function takes a pair of hooks and frees are of no interest here.
void OnFree(const volatile void*) {}
#endif

TEST(BufferReaderTest, HostileCountFailsBeforeAllocating) {
#ifdef QEL_WATCH_ALLOCATIONS
    // Static, so that running the test again in the same process does not install the hooks twice.
    // They stay installed afterwards, and g_watching decides whether they record anything.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    ASSERT_TRUE(installed);
#endif
    // Count 65535 followed by 3 bytes: an array sized from the count alone
    // would take 256 KiB, 512 KiB or 65535 strings before failing.
    const Bytes hostile = WithCount(0xFFFF, {1, 2, 3});
    const std::function<void(BufferReader&)> reads[] = {
        [](auto& r) { r.ReadInt32Array(); },
        [](auto& r) { r.ReadInt64Array(); },
        [](auto& r) { r.ReadUTF8Array(); },
    };
    for (const auto& read : reads) {
        BufferReader reader(hostile);
#ifdef QEL_WATCH_ALLOCATIONS
        // Reset for each kind of read, and switched on only after the reader exists, so the
        // recorded maximum belongs to this read alone.
        g_largestAllocation = 0;
        g_watching = true;
#endif
        EXPECT_THROW(read(reader), std::out_of_range);
#ifdef QEL_WATCH_ALLOCATIONS
        // Switched off before the next check, so that allocations made by the test framework for
        // its messages are not counted.
        g_watching = false;
        // Leaves room for the exception and its text. The smallest array sized from the count
        // would request 65535 * 4 = 262140 bytes, far above the limit.
        EXPECT_LT(g_largestAllocation, 1024u) << "allocated from the untrusted count";
#endif
    }
}

}  // namespace
}  // namespace qel
