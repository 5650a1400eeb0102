#include "core/utility/FileUtility.h"

#include "core/utility/StringUtility.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace qel {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void ThrowError(int error, const std::string& what, const std::string& path) {
    throw std::system_error(error != 0 ? error : EIO, std::generic_category(), what + " " + path);
}

// Nothing when there is no file at the path (a folder counts as no file);
// other errors, such as a folder on the way we may not search, throw.
bool FileExists(const std::string& filePath) {
    std::error_code error;
    const fs::file_status status = fs::status(filePath, error);
    if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory)
        throw fs::filesystem_error("Could not query file", filePath, error);
    return fs::exists(status) && !fs::is_directory(status);
}

template <typename Container>
Container ReadWhole(const std::string& filePath) {
    errno = 0;
    std::ifstream file(filePath, std::ios::binary);
    if (!file.is_open()) ThrowError(errno, "Could not open file", filePath);
    Container data;
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    file.seekg(0, std::ios::beg);
    file.clear();  // a stream that cannot seek is simply read to its end below
    if (size > 0) {
        data.resize(static_cast<size_t>(size));
        file.read(reinterpret_cast<char*>(data.data()), size);
        data.resize(static_cast<size_t>(file.gcount()));
    }
    // The size is only a hint: whatever is there beyond it is read too.
    char chunk[16384];
    while (file.read(chunk, sizeof chunk), file.gcount() > 0) data.insert(data.end(), chunk, chunk + file.gcount());
    if (file.bad()) ThrowError(errno, "Could not read file", filePath);
    return data;
}

// Writes to "<name>.tmp<pid>-<n>" beside the target, syncs, then renames
// over the target: rename replaces atomically, so readers and a crash see
// either the old or the new content.
void WriteAtomically(const std::string& filePath, const void* data, size_t size) {
    FileUtility::CreateFileDirectory(filePath);
    static std::atomic<uint64_t> counter{0};
    const std::string temp = filePath + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(++counter);

    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) ThrowError(errno, "Could not create file", temp);
    int error = 0;
    const auto* p = static_cast<const char*>(data);
    size_t left = size;
    while (left > 0) {
        const ssize_t written = ::write(fd, p, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            error = written < 0 ? errno : EIO;
            break;
        }
        p += written;
        left -= static_cast<size_t>(written);
    }
    // Synced before the rename, else a power cut could leave the new name on empty data.
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temp.c_str(), filePath.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        ThrowError(error, "Could not write file", filePath);
    }
}

}  // namespace

std::optional<std::string> FileUtility::ReadAllText(const std::string& filePath) {
    if (!FileExists(filePath)) return std::nullopt;
    std::string text = ReadWhole<std::string>(filePath);
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    if (!StringUtility::IsValidUTF8(text)) text = StringUtility::DecodeUTF8(text);
    return text;
}

std::optional<std::vector<uint8_t>> FileUtility::ReadAllBytes(const std::string& filePath) {
    if (!FileExists(filePath)) return std::nullopt;
    return ReadWhole<std::vector<uint8_t>>(filePath);
}

void FileUtility::WriteAllText(const std::string& filePath, std::string_view content) {
    WriteAtomically(filePath, content.data(), content.size());
}

void FileUtility::WriteAllBytes(const std::string& filePath, std::span<const uint8_t> data) {
    WriteAtomically(filePath, data.data(), data.size());
}

void FileUtility::CreateFileDirectory(const std::string& filePath) {
    const fs::path folder = fs::path(filePath).parent_path();
    if (!folder.empty()) CreateDirectory(folder.string());
}

void FileUtility::CreateDirectory(const std::string& directory) {
    // Throws when a part of the chain exists as a file or cannot be created.
    fs::create_directories(directory);
}

int64_t FileUtility::GetFileSize(const std::string& filePath) { return static_cast<int64_t>(fs::file_size(filePath)); }

}  // namespace qel
