#include "filesystems/cache/FileVerifyHelper.h"

#include "core/utility/CRC32Algorithm.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <memory>
#include <span>

namespace qel {

namespace {

// Small enough that a chunk is still in the core's cache when the CRC reads
// it right after the copy from the page cache.
constexpr size_t ReadChunkSize = size_t{128} << 10;

// Closes the descriptor on every path out.
struct FileHandle {
    int fd = -1;
    ~FileHandle() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

EFileVerifyResult FileVerifyHelper::FileVerify(const std::string& filePath, int64_t fileSize, uint32_t fileCRC,
                                               EFileVerifyLevel verifyLevel) {
    try {
        FileHandle file;
        // Non-blocking: a FIFO in the file's place must not hold a worker in open().
        file.fd = ::open(filePath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (file.fd < 0) {
            // ELOOP is the link O_NOFOLLOW refused: not a file of ours.
            if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return EFileVerifyResult::DataFileNotExisted;
            return EFileVerifyResult::Exception;
        }
        struct stat info {};
        if (::fstat(file.fd, &info) != 0) return EFileVerifyResult::Exception;
        if (!S_ISREG(info.st_mode)) return EFileVerifyResult::DataFileNotExisted;
        const int64_t length = info.st_size;
        if (length < fileSize) return EFileVerifyResult::FileNotComplete;
        if (length > fileSize) return EFileVerifyResult::FileOverflow;
        if (verifyLevel != EFileVerifyLevel::High) return EFileVerifyResult::Succeeded;

        // One buffer per worker thread: thousands of small files must not
        // each allocate and fault in a fresh buffer.
        thread_local std::unique_ptr<uint8_t[]> chunk;
        if (!chunk) chunk.reset(new uint8_t[ReadChunkSize]);
        uint32_t crc = 0;
        int64_t total = 0;
        for (;;) {
            const ssize_t got = ::read(file.fd, chunk.get(), ReadChunkSize);
            if (got < 0) {
                if (errno == EINTR) continue;
                return EFileVerifyResult::Exception;
            }
            if (got == 0) break;
            crc = CRC32Algorithm::AppendInternal(crc, std::span<const uint8_t>(chunk.get(), static_cast<size_t>(got)));
            total += got;
            // The file grew while we read it: it is not the file recorded.
            if (total > fileSize) return EFileVerifyResult::FileOverflow;
        }
        if (total < fileSize) return EFileVerifyResult::FileNotComplete;
        return crc == fileCRC ? EFileVerifyResult::Succeeded : EFileVerifyResult::FileCrcError;
    } catch (...) {
        return EFileVerifyResult::Exception;
    }
}

}  // namespace qel
