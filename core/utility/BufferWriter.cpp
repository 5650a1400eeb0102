/*
 * Encodes values into a buffer whose size is fixed at construction, lowest byte first, in the
 * layout BufferReader reads. Each write claims its bytes through Reserve, which throws before
 * moving the position if they do not fit. Strings and arrays check their length and claim count
 * and payload together, so a failed write adds nothing.
 */
#include "core/utility/BufferWriter.h"

#include "core/utility/FormatError.h"

#include <fmt/format.h>

#include <cstring>
#include <ios>
#include <stdexcept>
#include <type_traits>

namespace qel {

namespace {

void CheckStringLength(size_t length) {
    if (length > BufferWriter::MaxCount)
        throw FormatError(fmt::format("Write string length cannot be greater than {0} !", BufferWriter::MaxCount));
}

void CheckArrayLength(size_t count) {
    if (count > BufferWriter::MaxCount)
        throw FormatError(fmt::format("Write array length cannot be greater than {0} !", BufferWriter::MaxCount));
}

}  // namespace

BufferWriter::BufferWriter(int32_t capacity) {
    if (capacity < 0) throw std::invalid_argument(fmt::format("Buffer capacity is negative : {}", capacity));
    // The whole capacity is allocated and zeroed here and does not grow later; _index alone tells
    // how much of it has been written.
    _buffer.resize(static_cast<size_t>(capacity));
}

// Copies only the written part: 6 bytes written into a capacity of 16 give a vector of 6.
std::vector<uint8_t> BufferWriter::GetBytes() const {
    return std::vector<uint8_t>(_buffer.begin(), _buffer.begin() + _index);
}

void BufferWriter::WriteToStream(std::ostream& stream) const {
    stream.write(reinterpret_cast<const char*>(_buffer.data()), _index);
    // The state is tested after the write, so a stream that had already failed before the call
    // throws too.
    if (!stream) throw std::ios_base::failure("Could not write the buffer to the stream");
}

void BufferWriter::Require(size_t length) const {
    const size_t index = static_cast<size_t>(_index);
    // The same overflow-free comparison as in the reader: _index stays within the buffer, so the
    // subtraction cannot wrap.
    if (length > _buffer.size() - index)
        throw std::out_of_range(
            fmt::format("Buffer overflow : write {} bytes at {} of {}", length, index, _buffer.size()));
}

// The position moves before the caller fills the bytes, so the caller must write all of them at
// the returned pointer.
uint8_t* BufferWriter::Reserve(size_t length) {
    Require(length);
    uint8_t* p = _buffer.data() + _index;
    _index += static_cast<int32_t>(length);
    return p;
}

template <typename T>
void BufferWriter::Store(uint8_t* p, T value) {
    using U = std::make_unsigned_t<T>;
    // Shifting the unsigned form keeps negative values well defined: -2 as int16_t becomes 0xFFFE
    // and is stored as FE FF.
    const U bits = static_cast<U>(value);
    for (size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

void BufferWriter::WriteBytes(std::span<const uint8_t> data) {
    // An empty span may carry a null pointer, which memcpy must not be given even for zero bytes.
    if (data.empty()) return;
    std::memcpy(Reserve(data.size()), data.data(), data.size());
}

void BufferWriter::WriteByte(uint8_t value) { *Reserve(1) = value; }
void BufferWriter::WriteBool(bool value) { *Reserve(1) = value ? 1 : 0; }
void BufferWriter::WriteInt16(int16_t value) { Store(Reserve(2), value); }
void BufferWriter::WriteUInt16(uint16_t value) { Store(Reserve(2), value); }
void BufferWriter::WriteInt32(int32_t value) { Store(Reserve(4), value); }
void BufferWriter::WriteUInt32(uint32_t value) { Store(Reserve(4), value); }
void BufferWriter::WriteInt64(int64_t value) { Store(Reserve(8), value); }
void BufferWriter::WriteUInt64(uint64_t value) { Store(Reserve(8), value); }

void BufferWriter::WriteUTF8(std::string_view value) {
    CheckStringLength(value.size());
    // One claim covers count and text, so text that does not fit leaves no stray count behind.
    // "ab" takes 4 bytes: 02 00 61 62; an empty string takes just 00 00.
    uint8_t* p = Reserve(2 + value.size());
    Store(p, static_cast<uint16_t>(value.size()));
    if (!value.empty()) std::memcpy(p + 2, value.data(), value.size());
}

void BufferWriter::WriteInt32Array(std::span<const int32_t> values) {
    CheckArrayLength(values.size());
    // For the values 1 and 2 this claims 2 + 2 * 4 = 10 bytes: the count 02 00, then 01 00 00 00
    // and 02 00 00 00.
    uint8_t* p = Reserve(2 + values.size() * 4);
    Store(p, static_cast<uint16_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) Store(p + 2 + i * 4, values[i]);
}

void BufferWriter::WriteInt64Array(std::span<const int64_t> values) {
    // The count is checked before the cast to 16 bits below, and before any space is claimed.
    CheckArrayLength(values.size());
    uint8_t* p = Reserve(2 + values.size() * 8);
    Store(p, static_cast<uint16_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) Store(p + 2 + i * 8, values[i]);
}

void BufferWriter::WriteUTF8Array(std::span<const std::string> values) {
    CheckArrayLength(values.size());
    // Check every item and the total first, so a bad item leaves no half array behind.
    size_t total = 2;
    for (const auto& value : values) {
        CheckStringLength(value.size());
        // Adds each item's own count and text: "ab" and "" come to 2 + 4 + 2 = 8 bytes.
        total += 2 + value.size();
    }
    // Checks the total without moving the position; the writes that follow then claim exactly
    // these bytes and cannot run out of room halfway.
    Require(total);
    WriteUInt16(static_cast<uint16_t>(values.size()));
    for (const auto& value : values) WriteUTF8(value);
}

}  // namespace qel
