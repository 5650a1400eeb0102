#pragma once
// Reads and writes the built-in catalog: the binary "BuildinCatalog.bytes"
// the client reads at start-up, and its JSON twin for the tools.
//
// Binary layout, little-endian, strings as a u16 byte count and UTF-8:
//   u32 magic 20170222, string "1.0.0", string package name, string
//   package version, i32 entry count N, then N times string GUID, string
//   file name. Nothing follows; bytes after the last entry are ignored.
// The reader trusts nothing: every count is checked against the bytes
// left before anything is allocated, and any fault throws
// std::runtime_error (or std::out_of_range for cut-off data) with a text;
// no partial catalog is returned. Static; any thread.

#include "filesystems/builtin/DefaultBuiltinFileCatalog.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

class CatalogTools {
public:
    // --- Binary form ---
    // Throws FormatError for a string over 65535 bytes, std::out_of_range
    // for a catalog over FileMaxSize; the file is closed on every path.
    static void SerializeToBinary(const std::string& savePath, const DefaultBuiltinFileCatalog& catalog);
    static std::vector<uint8_t> SerializeToBinaryBytes(const DefaultBuiltinFileCatalog& catalog);
    static DefaultBuiltinFileCatalog DeserializeFromBinary(std::span<const uint8_t> binaryData);

    // --- JSON twin (tools only) ---
    static void SerializeToJson(const std::string& savePath, const DefaultBuiltinFileCatalog& catalog);
    static std::string SerializeToJsonText(const DefaultBuiltinFileCatalog& catalog);
    // Throws on text that is not a catalog object.
    static DefaultBuiltinFileCatalog DeserializeFromJson(std::string_view jsonContent);
};

}  // namespace qel
