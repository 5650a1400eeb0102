#pragma once
// How far the bundle files of one request have downloaded. A plain value.

#include <cstdint>

namespace qel {

struct DownloadStatus {
    bool IsDone = false;          // all bytes of the request's bundles are present
    float Progress = 0.0f;        // DownloadedBytes / TotalBytes
    int64_t TotalBytes = 0;       // sum of the bundle file sizes
    int64_t DownloadedBytes = 0;  // sum of what the bundle loaders report

    static DownloadStatus CreateEmptyStatus() { return {}; }
};

}  // namespace qel
