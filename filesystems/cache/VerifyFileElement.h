#pragma once
// One bundle folder found by the start-up scan, to verify on the thread
// pool. Shared (std::shared_ptr) by the verification operation and its
// work item, so either may go first. The paths are fixed at construction;
// the worker writes DataFileCRC and DataFileSize, then publishes Result
// (release); the main thread reads the other fields only after it saw a
// non-zero Result (acquire).

#include <atomic>
#include <cstdint>
#include <string>

namespace qel {

class VerifyFileElement {
public:
    VerifyFileElement(std::string packageName, std::string bundleGUID, std::string fileRootPath,
                      std::string dataFilePath, std::string infoFilePath);

    // --- Data (fixed) ---
    const std::string& PackageName() const { return _packageName; }
    const std::string& BundleGUID() const { return _bundleGUID; }
    const std::string& FileRootPath() const { return _fileRootPath; }  // the bundle folder
    const std::string& DataFilePath() const { return _dataFilePath; }
    const std::string& InfoFilePath() const { return _infoFilePath; }

    // --- Written by the worker, before Result ---
    uint32_t DataFileCRC = 0;
    int64_t DataFileSize = 0;
    // 0 while pending, then an EFileVerifyResult value.
    std::atomic<int32_t> Result{0};

    // Main thread: deletes the bundle folder; an error is logged as a warning.
    void DeleteFiles() const;

private:
    const std::string _packageName;
    const std::string _bundleGUID;
    const std::string _fileRootPath;
    const std::string _dataFilePath;
    const std::string _infoFilePath;
};

}  // namespace qel
