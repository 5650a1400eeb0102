#pragma once
// Makes sure the version's binary manifest is in the manifest folder:
// downloads it when missing and keeps it only when its bytes match the
// version's cached hash file (which the hash download put there first);
// on a mismatch the cached hash file is removed as well.
// Main thread only.

#include "filesystems/cache/DownloadPackageFileOperation.h"

namespace qel {

class DownloadPackageManifestOperation : public DownloadPackageFileOperation {
public:
    static constexpr const char* EventName = "DownloadPackageManifestOperation";

    DownloadPackageManifestOperation(std::shared_ptr<DefaultCacheFileSystem> fileSystem, std::string packageVersion,
                                     int32_t timeout);

protected:
    std::string RemoteFileName(const DefaultCacheFileSystem& fileSystem) const override;
    std::string CacheFilePath(const DefaultCacheFileSystem& fileSystem) const override;
    int64_t MaxFileBytes() const override;
    bool VerifyDownloadedFile(const DefaultCacheFileSystem& fileSystem, const std::string& tempPath,
                              std::string& error) const override;
};

}  // namespace qel
