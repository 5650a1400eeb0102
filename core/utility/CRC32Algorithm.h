#pragma once
// CRC-32 (the zlib checksum, reflected polynomial 0xEDB88320) as an
// incremental hash object, plus one-shot helpers that also store and check
// a CRC kept behind the data. Runs on ISA-L's crc32_gzip_refl, which
// continues a zlib-style CRC, so appending piece by piece equals one pass.
// The static helpers run on any thread; an object is used by one thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace qel {

class CRC32Algorithm {
public:
    static constexpr int32_t HashSizeValue = 32;  // bits
    // The CRC of any data followed by its own CRC, least significant byte first.
    static constexpr uint32_t ResidueValue = 0x2144DF1Cu;

    // --- Incremental hashing ---
    CRC32Algorithm() = default;
    int32_t HashSize() const { return HashSizeValue; }
    void Initialize() { _currentCrc = 0; }
    // Ranges outside the input throw std::out_of_range.
    void HashCore(std::span<const uint8_t> input, size_t offset, size_t length);
    void HashCore(std::span<const uint8_t> input) { _currentCrc = AppendInternal(_currentCrc, input); }
    // Keeps the value in CRCValue and returns it least significant byte first.
    std::array<uint8_t, 4> HashFinal();

    uint32_t CRCValue() const { return _crcValue; }
    void SetCRCValue(uint32_t value) { _crcValue = value; }

    // --- One-shot ---
    // The CRC of input continued from `initial` (0 for a fresh start).
    static uint32_t AppendInternal(uint32_t initial, std::span<const uint8_t> input);
    static uint32_t Append(uint32_t initial, std::span<const uint8_t> input, size_t offset, size_t length);
    static uint32_t Append(uint32_t initial, std::span<const uint8_t> input) { return AppendInternal(initial, input); }
    static uint32_t Compute(std::span<const uint8_t> input, size_t offset, size_t length) {
        return Append(0, input, offset, length);
    }
    static uint32_t Compute(std::span<const uint8_t> input) { return AppendInternal(0, input); }

    // --- CRC stored behind the data ---
    // Writes the CRC of [offset, offset + length) into the four bytes after
    // it, least significant first, and returns it.
    static uint32_t ComputeAndWriteToEnd(std::span<uint8_t> input, size_t offset, size_t length);
    static uint32_t ComputeAndWriteToEnd(std::span<uint8_t> input);  // the last four bytes hold the CRC
    // True when the range, its four trailing CRC bytes included, checks out.
    static bool IsValidWithCrcAtEnd(std::span<const uint8_t> input, size_t offset, size_t lengthWithCrc);
    static bool IsValidWithCrcAtEnd(std::span<const uint8_t> input);

private:
    uint32_t _currentCrc = 0;  // running value, written by HashCore
    uint32_t _crcValue = 0;    // last finished value, written by HashFinal
};

}  // namespace qel
