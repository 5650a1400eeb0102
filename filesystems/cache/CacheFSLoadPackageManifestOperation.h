#pragma once
// The cache's manifest load for one version: downloads the hash file and
// the binary manifest when they are missing (only with allowDownload),
// then reads the cached hash, checks the cached manifest against it and
// parses it. A cached hash that cannot be read or a manifest that cannot be
// read, verified or parsed costs both cached files of the version
// (ClearCacheFatalFile), also without allowDownload. The version is
// trimmed and must keep the package-version rule before it names a file.
// Made unstarted by DefaultCacheFileSystem::LoadPackageManifestAsync (and
// by the package's local activation with allowDownload false); refers to
// the file system weakly. Main thread only.

#include "core/filesystem/FSLoadPackageManifestOperation.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qel {

class DefaultCacheFileSystem;
class DownloadPackageHashOperation;
class DownloadPackageManifestOperation;
class LoadCachePackageHashOperation;
class LoadCachePackageManifestOperation;

class CacheFSLoadPackageManifestOperation : public FSLoadPackageManifestOperation {
public:
    CacheFSLoadPackageManifestOperation(std::shared_ptr<DefaultCacheFileSystem> fileSystem, std::string packageVersion,
                                        int32_t timeout, bool allowDownload);

protected:
    void InternalStart() override;
    void InternalUpdate() override;

private:
    enum class ESteps {
        None = 0,
        DownloadPackageHash = 1,
        DownloadPackageManifest = 2,
        LoadCachePackageHash = 3,
        LoadCachePackageManifest = 4,
        Done = 5,
    };
    void Fail(std::string error);  // status and error only
    void ClearCacheFatalFile(DefaultCacheFileSystem& fileSystem);

    std::weak_ptr<DefaultCacheFileSystem> _fileSystem;
    std::string _packageVersion;  // trimmed at the start
    int32_t _timeout;
    bool _allowDownload;
    std::shared_ptr<DownloadPackageHashOperation> _downloadPackageHashOp;  // the four children are also in Children
    std::shared_ptr<DownloadPackageManifestOperation> _downloadPackageManifestOp;
    std::shared_ptr<LoadCachePackageHashOperation> _loadCachePackageHashOp;
    std::shared_ptr<LoadCachePackageManifestOperation> _loadCachePackageManifestOp;
    ESteps _steps = ESteps::None;
};

}  // namespace qel
