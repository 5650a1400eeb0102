/*
 * Computes CRC-32 values through ISA-L and stores or checks them behind the data. Calls that take
 * an offset and length pass a range check before any pointer arithmetic, then all work ends in
 * AppendInternal, which continues from a given CRC. An object carries that running value between
 * HashCore calls, and HashFinal publishes it.
 */
#include "core/utility/CRC32Algorithm.h"

#include <isa-l/crc.h>

#include <stdexcept>

namespace qel {

namespace {

constexpr size_t CrcSize = 4;

// Written so that offset + length cannot wrap: a negative value converted by
// a caller arrives here huge and is rejected too.
bool InRange(size_t size, size_t offset, size_t length) { return offset <= size && length <= size - offset; }

void CheckRange(std::span<const uint8_t> input, size_t offset, size_t length) {
    if (!InRange(input.size(), offset, length))
        throw std::out_of_range("Specified argument was out of the range of valid values. (Parameter 'length')");
}

void CheckHoldsCrc(size_t size) {
    if (size < CrcSize) throw std::out_of_range("Input array should be 4 bytes at least");
}

}  // namespace

void CRC32Algorithm::HashCore(std::span<const uint8_t> input, size_t offset, size_t length) {
    _currentCrc = Append(_currentCrc, input, offset, length);
}

// The running value is not reset, so a later HashCore continues the same data; Initialize is what
// starts a new one.
std::array<uint8_t, 4> CRC32Algorithm::HashFinal() {
    _crcValue = _currentCrc;
    return {static_cast<uint8_t>(_crcValue), static_cast<uint8_t>(_crcValue >> 8),
            static_cast<uint8_t>(_crcValue >> 16), static_cast<uint8_t>(_crcValue >> 24)};
}

uint32_t CRC32Algorithm::AppendInternal(uint32_t initial, std::span<const uint8_t> input) {
    // An empty span may hold a null pointer, so it stops here; adding no bytes leaves the CRC as
    // it was.
    if (input.empty()) return initial;
    return crc32_gzip_refl(initial, input.data(), input.size());
}

uint32_t CRC32Algorithm::Append(uint32_t initial, std::span<const uint8_t> input, size_t offset, size_t length) {
    CheckRange(input, offset, length);
    return AppendInternal(initial, input.subspan(offset, length));
}

uint32_t CRC32Algorithm::ComputeAndWriteToEnd(std::span<uint8_t> input, size_t offset, size_t length) {
    // InRange is tested first so that the subtraction cannot wrap. With 10 bytes and offset 2,
    // length 4 leaves 4 and passes, while length 5 leaves 3 and throws.
    if (!InRange(input.size(), offset, length) || input.size() - offset - length < CrcSize)
        throw std::out_of_range("Length of data should be less than array length - 4 bytes of CRC data");
    const uint32_t crc = AppendInternal(0, input.subspan(offset, length));
    uint8_t* end = input.data() + offset + length;
    for (size_t i = 0; i < CrcSize; ++i) end[i] = static_cast<uint8_t>(crc >> (8 * i));
    return crc;
}

uint32_t CRC32Algorithm::ComputeAndWriteToEnd(std::span<uint8_t> input) {
    CheckHoldsCrc(input.size());
    return ComputeAndWriteToEnd(input, 0, input.size() - CrcSize);
}

bool CRC32Algorithm::IsValidWithCrcAtEnd(std::span<const uint8_t> input, size_t offset, size_t lengthWithCrc) {
    // Running the CRC over data and stored CRC together gives one constant whatever the data, so
    // the stored value need not be read out. An empty range gives 0 and so is false.
    return Append(0, input, offset, lengthWithCrc) == ResidueValue;
}

bool CRC32Algorithm::IsValidWithCrcAtEnd(std::span<const uint8_t> input) {
    CheckHoldsCrc(input.size());
    return AppendInternal(0, input) == ResidueValue;
}

}  // namespace qel
