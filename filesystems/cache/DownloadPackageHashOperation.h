#pragma once
// Makes sure the version's hash file is in the manifest folder: downloads
// it when missing and keeps it only when its text is lowercase hex (the
// MD5 or CRC-32 text of the manifest). Main thread only.

#include "filesystems/cache/DownloadPackageFileOperation.h"

namespace qel {

class DownloadPackageHashOperation : public DownloadPackageFileOperation {
public:
    static constexpr const char* EventName = "DownloadPackageHashOperation";

    DownloadPackageHashOperation(std::shared_ptr<DefaultCacheFileSystem> fileSystem, std::string packageVersion,
                                 int32_t timeout);

protected:
    std::string RemoteFileName(const DefaultCacheFileSystem& fileSystem) const override;
    std::string CacheFilePath(const DefaultCacheFileSystem& fileSystem) const override;
    int64_t MaxFileBytes() const override;
    bool VerifyDownloadedFile(const DefaultCacheFileSystem& fileSystem, const std::string& tempPath,
                              std::string& error) const override;
};

}  // namespace qel
