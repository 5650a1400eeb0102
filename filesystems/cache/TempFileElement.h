#pragma once
// One downloaded temporary file to verify before it moves into the cache,
// and, when given the bundle's two cache paths, to promote there on the
// same worker. Shared (std::shared_ptr) by its downloader and the work
// item, so a worker never touches freed memory when the downloader goes
// away first. The inputs are fixed before the job is queued; the worker writes
// PromoteError and then Result (release), the main thread reads Result
// (acquire) and then PromoteError.

#include "filesystems/cache/EFileVerifyResult.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace qel {

class TempFileElement {
public:
    TempFileElement(std::string filePath, uint32_t fileCRC, int64_t fileSize)
        : _tempFilePath(std::move(filePath)), _tempFileCRC(fileCRC), _tempFileSize(fileSize) {}
    // A verified file is moved to dataFilePath and its record written to infoFilePath.
    TempFileElement(std::string filePath, uint32_t fileCRC, int64_t fileSize, std::string dataFilePath,
                    std::string infoFilePath)
        : _tempFilePath(std::move(filePath)),
          _tempFileCRC(fileCRC),
          _tempFileSize(fileSize),
          _dataFilePath(std::move(dataFilePath)),
          _infoFilePath(std::move(infoFilePath)) {}

    const std::string& TempFilePath() const { return _tempFilePath; }
    uint32_t TempFileCRC() const { return _tempFileCRC; }
    int64_t TempFileSize() const { return _tempFileSize; }
    const std::string& DataFilePath() const { return _dataFilePath; }
    const std::string& InfoFilePath() const { return _infoFilePath; }
    bool Promotes() const { return !_dataFilePath.empty() && !_infoFilePath.empty(); }

    // The temp file as its downloader left it (device, inode, modification time in
    // ns); set before the job is queued. The worker promotes only that file:
    // a new download of the same bundle may have replaced it meanwhile.
    struct Identity {
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t modified = 0;
        bool operator==(const Identity&) const = default;
    };
    std::optional<Identity> TempFileIdentity;

    // 0 until verified, then an EFileVerifyResult value; written by the worker.
    std::atomic<int32_t> Result{0};
    // Why a verified file could not be promoted; empty when it was (or none was asked).
    std::string PromoteError;

private:
    const std::string _tempFilePath;
    const uint32_t _tempFileCRC;
    const int64_t _tempFileSize;
    const std::string _dataFilePath;
    const std::string _infoFilePath;
};

}  // namespace qel
