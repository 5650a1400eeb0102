#pragma once
// The file download that failed a downloader and its own error text. A
// plain value, handed to DownloadErrorCallback by value.

#include <string>

namespace qel {

struct DownloadErrorData {
    std::string PackageName;
    std::string FileName;  // the bundle name
    std::string ErrorInfo;
};

}  // namespace qel
