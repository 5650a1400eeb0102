#pragma once
// Small file helpers the tests share: whole-file text reads and writes, and
// a deterministic byte pattern whose corruption or truncation shows.

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace qel::test {

inline std::string Pattern(size_t size) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7) % 26);
    return text;
}

// The whole file, or "" when it is missing.
inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Creates the parent folders first.
inline void WriteText(const std::string& path, const std::string& text) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::ofstream(path, std::ios::binary) << text;
}

// Whether a download's temporary file for path ("<name>.part-N") is still
// there under its own name; one moved aside for deletion does not count.
inline bool TempFileLeft(const std::string& path) {
    const std::filesystem::path target(path);
    const std::string prefix = target.filename().string() + ".part-";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(target.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && name.find(".aborted-") == std::string::npos) return true;
    }
    return false;
}

}  // namespace qel::test
