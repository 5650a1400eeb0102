#pragma once
// One cached bundle: where its two files are and what the manifest said
// about the data file when it was cached (CRC and size are 0 for a record
// made by a Low-level start-up). Owned by the cache's record map. Main
// thread only.

#include <cstdint>
#include <string>

namespace qel {

class RecordFileElement {
public:
    RecordFileElement(std::string infoFilePath, std::string dataFilePath, uint32_t dataFileCRC, int64_t dataFileSize);

    // --- Data ---
    const std::string& InfoFilePath() const { return _infoFilePath; }
    void SetInfoFilePath(std::string path) { _infoFilePath = std::move(path); }
    const std::string& DataFilePath() const { return _dataFilePath; }
    void SetDataFilePath(std::string path) { _dataFilePath = std::move(path); }
    uint32_t DataFileCRC() const { return _dataFileCRC; }
    void SetDataFileCRC(uint32_t crc) { _dataFileCRC = crc; }
    int64_t DataFileSize() const { return _dataFileSize; }
    void SetDataFileSize(int64_t size) { _dataFileSize = size; }

    // Deletes the bundle folder (the folder of InfoFilePath) recursively:
    // false when it does not exist or on an error (logged).
    bool DeleteFolder() const;

private:
    std::string _infoFilePath;
    std::string _dataFilePath;
    uint32_t _dataFileCRC = 0;
    int64_t _dataFileSize = 0;
};

}  // namespace qel
