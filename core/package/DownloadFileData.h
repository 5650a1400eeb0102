#pragma once
// The file a downloader has just started. A plain value, handed to
// DownloadFileBeginCallback by value.

#include <cstdint>
#include <string>

namespace qel {

struct DownloadFileData {
    std::string PackageName;
    std::string FileName;  // the bundle name
    int64_t FileSize = 0;
};

}  // namespace qel
