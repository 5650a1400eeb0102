/*
 * Reads files under a byte limit and supports downloads that are written to a temporary name and
 * then renamed. A caller takes a name from MakeTempFilePath, writes there, and gives both paths to
 * MoveIntoPlace, which deletes the temporary file if the rename fails. The only state kept between
 * calls is the counter behind the temporary names.
 */
#include "filesystems/cache/CacheManifestFileHelper.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>

namespace qel {

namespace fs = std::filesystem;

CacheManifestFileHelper::EReadResult CacheManifestFileHelper::ReadBoundedFile(const std::string& filePath,
                                                                              int64_t maxBytes,
                                                                              std::vector<uint8_t>& bytes) {
    bytes.clear();
    // Non-blocking: a FIFO in the file's place must not hold the frame in open().
    const int fd = ::open(filePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return EReadResult::Missing;
        throw std::system_error(errno, std::generic_category(), "Could not open file " + filePath);
    }
    // One byte past the bound tells a file at the limit from a larger one
    // without trusting the size the folder reports.
    const size_t limit = static_cast<size_t>(maxBytes) + 1;
    // With maxBytes 4096 the limit is 4097, so the buffer starts at its full size. A 4096-byte
    // file then ends with got at 4096 and is Ok, while a longer one fills all 4097 bytes and is
    // TooLarge.
    bytes.resize(std::min<size_t>(limit, 64 * 1024));
    size_t got = 0;
    int error = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (bytes.size() >= limit) break;
            bytes.resize(std::min(limit, bytes.size() * 2));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        // Kept aside because close() may overwrite errno, and thrown only after the descriptor is
        // released.
        if (n < 0) error = errno;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (error != 0) throw std::system_error(error, std::generic_category(), "Could not read file " + filePath);
    if (got > static_cast<size_t>(maxBytes)) {
        bytes.clear();
        return EReadResult::TooLarge;
    }
    bytes.resize(got);
    return EReadResult::Ok;
}

std::string CacheManifestFileHelper::MakeTempFilePath(const std::string& finalPath) {
    static uint64_t counter = 0;
    // The process id separates processes and the counter separates calls: process 12 first gets
    // "a.hash.12-1.temp" for "a.hash".
    return finalPath + "." + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".temp";
}

bool CacheManifestFileHelper::MoveIntoPlace(const std::string& tempPath, const std::string& finalPath,
                                            std::string& error) {
    std::error_code ec;
    fs::rename(tempPath, finalPath, ec);
    if (!ec) return true;
    error = "Failed to move downloaded file into place : " + finalPath + " : " + ec.message();
    RemoveQuietly(tempPath);
    return false;
}

void CacheManifestFileHelper::RemoveQuietly(const std::string& filePath) {
    std::error_code ec;
    fs::remove(filePath, ec);
}

int64_t CacheManifestFileHelper::UtcNowTicks() {
    // Days from 0001-01-01 to 1970-01-01 in ticks.
    constexpr int64_t UnixEpochTicks = 621355968000000000;
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    // Nanoseconds divided by 100 are ticks, so one second after the 1970 epoch gives
    // 621355968010000000.
    return UnixEpochTicks + std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count() / 100;
}

std::string CacheManifestFileHelper::AppendTimeTicks(const std::string& url, int64_t ticks) {
    return url + (url.find('?') == std::string::npos ? "?" : "&") + std::to_string(ticks);
}

}  // namespace qel
