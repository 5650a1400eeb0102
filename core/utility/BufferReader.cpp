/*
 * Decodes integers, strings and arrays from a byte span by moving one read position forward.
 * Nearly all reads go through Take, which calls Require before it moves, so a read that does not
 * fit throws with the position still in front of it. Load then assembles the integer from the
 * bytes Take returned.
 */
#include "core/utility/BufferReader.h"

#include "core/utility/StringUtility.h"

#include <fmt/format.h>

#include <limits>
#include <stdexcept>
#include <type_traits>

namespace qel {

namespace {

// Builds the value byte by byte, so the result depends neither on the machine's byte order nor on
// alignment. The bytes 34 12 give 0x1234, and FE FF read as int16_t give -2.
template <typename T>
T Load(const uint8_t* p) {
    using U = std::make_unsigned_t<T>;
    U value = 0;
    // Each byte is widened to U before the shift; the top byte of a 64-bit value moves by 56 bits,
    // more than an int can take.
    for (size_t i = 0; i < sizeof(T); ++i) value |= static_cast<U>(static_cast<U>(p[i]) << (8 * i));
    return static_cast<T>(value);
}

}  // namespace

BufferReader::BufferReader(std::span<const uint8_t> data) : _buffer(data) {
    // The position is a signed 32-bit value; larger inputs cannot be addressed.
    if (data.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw std::out_of_range(fmt::format("Buffer too large : {} bytes", data.size()));
}

BufferReader::BufferReader(const std::vector<uint8_t>& data) : BufferReader(std::span<const uint8_t>(data)) {}

void BufferReader::Require(size_t length) const {
    const size_t index = static_cast<size_t>(_index);
    // Compares with what is left instead of adding length to index, so a huge length cannot wrap
    // around. The subtraction cannot wrap either, since index never passes the buffer size.
    if (length > _buffer.size() - index)
        throw std::out_of_range(
            fmt::format("Buffer overflow : read {} bytes at {} of {}", length, index, _buffer.size()));
}

const uint8_t* BufferReader::Take(size_t length) {
    Require(length);
    const uint8_t* p = _buffer.data() + _index;
    _index += static_cast<int32_t>(length);
    return p;
}

std::vector<uint8_t> BufferReader::ReadBytes(int32_t count) {
    // Must come before the cast to size_t, which would turn -1 into the largest possible length.
    if (count < 0) throw std::out_of_range(fmt::format("Buffer read count is negative : {}", count));
    const uint8_t* p = Take(static_cast<size_t>(count));
    return std::vector<uint8_t>(p, p + count);
}

uint8_t BufferReader::ReadByte() { return *Take(1); }
bool BufferReader::ReadBool() { return *Take(1) == 1; }
int16_t BufferReader::ReadInt16() { return Load<int16_t>(Take(2)); }
uint16_t BufferReader::ReadUInt16() { return Load<uint16_t>(Take(2)); }
int32_t BufferReader::ReadInt32() { return Load<int32_t>(Take(4)); }
uint32_t BufferReader::ReadUInt32() { return Load<uint32_t>(Take(4)); }
int64_t BufferReader::ReadInt64() { return Load<int64_t>(Take(8)); }
uint64_t BufferReader::ReadUInt64() { return Load<uint64_t>(Take(8)); }

// The count is in bytes, not characters. If the text is cut short, the count has already been
// consumed when the exception leaves.
std::string BufferReader::ReadUTF8() {
    const uint16_t count = ReadUInt16();
    if (count == 0) return {};
    const std::string_view bytes(reinterpret_cast<const char*>(Take(count)), count);
    if (StringUtility::IsValidUTF8(bytes)) return std::string(bytes);
    return StringUtility::DecodeUTF8(bytes);
}

// Moves past the count and the text without decoding or allocating.
void BufferReader::SkipUTF8() { Take(ReadUInt16()); }

// Counts come from outside: an array allocates only once its whole payload
// (or, for strings, every item's own count) is known to be there, so a huge
// count on a short input fails before allocating.
template <typename T>
std::vector<T> BufferReader::ReadIntegerArray() {
    const uint16_t count = ReadUInt16();
    // Take checks the whole payload at once: a count of 3 for int32_t needs 12 bytes. The loop can
    // then read without further checks.
    const uint8_t* p = Take(size_t{count} * sizeof(T));
    std::vector<T> values(count);
    for (size_t i = 0; i < count; ++i) values[i] = Load<T>(p + i * sizeof(T));
    return values;
}

std::vector<int32_t> BufferReader::ReadInt32Array() { return ReadIntegerArray<int32_t>(); }
std::vector<int64_t> BufferReader::ReadInt64Array() { return ReadIntegerArray<int64_t>(); }

std::vector<std::string> BufferReader::ReadUTF8Array() {
    const uint16_t count = ReadUInt16();
    // Each string takes at least its own two count bytes, so 1000 items need 2000 bytes or more
    // before reserve runs. The texts themselves are checked one by one in ReadUTF8.
    Require(size_t{count} * sizeof(uint16_t));
    std::vector<std::string> values;
    values.reserve(count);
    for (uint16_t i = 0; i < count; ++i) values.push_back(ReadUTF8());
    return values;
}

}  // namespace qel
