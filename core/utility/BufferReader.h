#pragma once
// Reads the little-endian encodings of our binary files (manifest, built-in
// catalog, cache records) straight from bytes the caller owns; nothing is
// copied until a value is returned. Reading past the end throws
// std::out_of_range without touching memory outside the bytes; after that
// the reader is not used again. One thread at a time.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qel {

class BufferReader {
public:
    // The bytes must outlive the reader and stay unchanged while it reads.
    explicit BufferReader(std::span<const uint8_t> data);
    explicit BufferReader(const std::vector<uint8_t>& data);
    explicit BufferReader(std::vector<uint8_t>&&) = delete;  // would dangle

    // --- State ---
    bool IsValid() const { return !_buffer.empty(); }
    int32_t Capacity() const { return static_cast<int32_t>(_buffer.size()); }
    // Bytes not read yet; readers check counts against it before allocating.
    size_t Remaining() const { return _buffer.size() - static_cast<size_t>(_index); }

    // --- Values ---
    std::vector<uint8_t> ReadBytes(int32_t count);
    uint8_t ReadByte();
    bool ReadBool();  // true only for the byte 1
    int16_t ReadInt16();
    uint16_t ReadUInt16();
    int32_t ReadInt32();
    uint32_t ReadUInt32();
    int64_t ReadInt64();
    uint64_t ReadUInt64();

    // --- Strings and arrays (16-bit count first) ---
    std::string ReadUTF8();  // malformed UTF-8 becomes U+FFFD
    void SkipUTF8();
    std::vector<int32_t> ReadInt32Array();
    std::vector<int64_t> ReadInt64Array();
    std::vector<std::string> ReadUTF8Array();

private:
    // Throws unless `length` more bytes are there.
    void Require(size_t length) const;
    // Require, then advance; returns where the bytes start.
    const uint8_t* Take(size_t length);
    template <typename T>
    std::vector<T> ReadIntegerArray();

    std::span<const uint8_t> _buffer;  // the caller's bytes
    int32_t _index = 0;                // read position, advanced by every read
};

}  // namespace qel
