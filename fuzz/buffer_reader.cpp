// Drives every BufferReader read over untrusted bytes. The first byte says
// how many of the following bytes are a script of reads; the rest is the
// data. Running past the end must throw std::out_of_range and nothing else;
// strings must always come out as valid UTF-8.

#include "core/utility/BufferReader.h"
#include "core/utility/StringUtility.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string>

namespace {

void ExpectValidUTF8(const std::string& text) {
    if (!qel::StringUtility::IsValidUTF8(text)) std::abort();
}

void ReadOne(qel::BufferReader& reader, uint8_t op) {
    switch (op % 16) {
        case 0: reader.ReadByte(); break;
        case 1: reader.ReadBool(); break;
        case 2: reader.ReadInt16(); break;
        case 3: reader.ReadUInt16(); break;
        case 4: reader.ReadInt32(); break;
        case 5: reader.ReadUInt32(); break;
        case 6: reader.ReadInt64(); break;
        case 7: reader.ReadUInt64(); break;
        case 8: ExpectValidUTF8(reader.ReadUTF8()); break;
        case 9: reader.SkipUTF8(); break;
        case 10: reader.ReadInt32Array(); break;
        case 11: reader.ReadInt64Array(); break;
        case 12:
            for (const auto& text : reader.ReadUTF8Array()) ExpectValidUTF8(text);
            break;
        case 13: {
            // Counts from the op's high bits, negative ones included.
            const int32_t count = static_cast<int8_t>(op) >> 4;
            const auto bytes = reader.ReadBytes(count);
            if (bytes.size() != static_cast<size_t>(count)) std::abort();
            break;
        }
        case 14: reader.ReadBytes(static_cast<int32_t>(op) << 8); break;
        default:
            if (reader.IsValid() != (reader.Capacity() > 0)) std::abort();
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t scriptSize = std::min<size_t>(data[0], size - 1);
    const std::span<const uint8_t> script(data + 1, scriptSize);
    const std::span<const uint8_t> payload(data + 1 + scriptSize, size - 1 - scriptSize);

    qel::BufferReader reader(payload);
    for (const uint8_t op : script) {
        // Keep going after a failed read: it must not have moved the reader
        // into memory it does not own.
        try {
            ReadOne(reader, op);
        } catch (const std::out_of_range&) {}
    }
    return 0;
}
