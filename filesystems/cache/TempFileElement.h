#pragma once
// One downloaded temporary file to verify before it moves into the cache.
// Shared (std::shared_ptr) by its downloader and the verification work
// item, so a worker never touches freed memory when the downloader goes
// away first. The three inputs are fixed at construction; Result is the
// only field both threads touch: written once by the worker (release),
// read by the main thread (acquire).

#include "filesystems/cache/EFileVerifyResult.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace qel {

class TempFileElement {
public:
    TempFileElement(std::string filePath, uint32_t fileCRC, int64_t fileSize)
        : _tempFilePath(std::move(filePath)), _tempFileCRC(fileCRC), _tempFileSize(fileSize) {}

    const std::string& TempFilePath() const { return _tempFilePath; }
    uint32_t TempFileCRC() const { return _tempFileCRC; }
    int64_t TempFileSize() const { return _tempFileSize; }

    // 0 until verified, then an EFileVerifyResult value; written by the worker.
    std::atomic<int32_t> Result{0};

private:
    const std::string _tempFilePath;
    const uint32_t _tempFileCRC;
    const int64_t _tempFileSize;
};

}  // namespace qel
