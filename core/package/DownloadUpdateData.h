#pragma once
// What a downloader reports when its byte count or finished-file count
// changes. A plain value, handed to DownloadUpdateCallback by value.

#include <cstdint>
#include <string>

namespace qel {

struct DownloadUpdateData {
    std::string PackageName;
    float Progress = 0;  // 0 to 1
    int32_t TotalDownloadCount = 0;
    int32_t CurrentDownloadCount = 0;  // files finished successfully
    int64_t TotalDownloadBytes = 0;
    int64_t CurrentDownloadBytes = 0;
};

}  // namespace qel
