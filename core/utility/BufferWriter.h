#pragma once
// Writes the little-endian encodings that BufferReader reads into a
// zero-filled array of fixed capacity, allocated once and never grown.
// Clear() rewinds for the next record without allocating. A value is written
// whole or not at all: over-long strings and arrays throw FormatError, a
// value that does not fit the capacity throws std::out_of_range. One thread
// at a time.

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

class BufferWriter {
public:
    static constexpr size_t MaxCount = 65535;  // longest string (bytes) or array (items)

    explicit BufferWriter(int32_t capacity);

    // --- State ---
    int32_t Capacity() const { return static_cast<int32_t>(_buffer.size()); }
    void Clear() { _index = 0; }  // the bytes stay, only the position moves

    // --- Output ---
    std::vector<uint8_t> GetBytes() const;
    void WriteToStream(std::ostream& stream) const;  // throws std::ios_base::failure on a failed write

    // --- Values ---
    void WriteBytes(std::span<const uint8_t> data);
    void WriteByte(uint8_t value);
    void WriteBool(bool value);
    void WriteInt16(int16_t value);
    void WriteUInt16(uint16_t value);
    void WriteInt32(int32_t value);
    void WriteUInt32(uint32_t value);
    void WriteInt64(int64_t value);
    void WriteUInt64(uint64_t value);

    // --- Strings and arrays (16-bit count first; empty = absent) ---
    void WriteUTF8(std::string_view value);
    void WriteInt32Array(std::span<const int32_t> values);
    void WriteInt64Array(std::span<const int64_t> values);
    void WriteUTF8Array(std::span<const std::string> values);

private:
    // Throws unless `length` more bytes fit.
    void Require(size_t length) const;
    // Require, then advance; returns where the bytes go.
    uint8_t* Reserve(size_t length);
    template <typename T>
    static void Store(uint8_t* p, T value);

    std::vector<uint8_t> _buffer;  // sized at construction
    int32_t _index = 0;            // bytes written so far
};

}  // namespace qel
