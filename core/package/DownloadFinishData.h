#pragma once
// How a downloader ended by itself. A plain value, handed to
// DownloadFinishCallback by value.

#include <string>

namespace qel {

struct DownloadFinishData {
    std::string PackageName;
    bool Succeeded = false;
};

}  // namespace qel
