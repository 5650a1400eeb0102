#pragma once
// Whole-file reads and writes. Reads give nothing for a missing file; every
// other file-system error throws (std::filesystem::filesystem_error or
// std::system_error naming the path). Writes create the folder chain and go
// through a temporary file in the same folder that is renamed into place,
// so a crash leaves the old file or the new one, never half of one. Any
// thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

class FileUtility {
public:
    // --- Reading ---
    // UTF-8 text without a leading byte-order mark; malformed sequences
    // become U+FFFD.
    static std::optional<std::string> ReadAllText(const std::string& filePath);
    static std::optional<std::vector<uint8_t>> ReadAllBytes(const std::string& filePath);

    // --- Writing (replaces an existing file) ---
    static void WriteAllText(const std::string& filePath, std::string_view content);
    static void WriteAllBytes(const std::string& filePath, std::span<const uint8_t> data);

    // --- Folders and sizes ---
    static void CreateFileDirectory(const std::string& filePath);  // the folder part of the path
    static void CreateDirectory(const std::string& directory);
    static int64_t GetFileSize(const std::string& filePath);  // throws for a missing file
};

}  // namespace qel
