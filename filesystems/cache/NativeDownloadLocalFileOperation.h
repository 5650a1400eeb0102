#pragma once
// Brings a local bundle file into the cache's temp file, through the
// game's copy service when the file system has one, else by a file-URL
// request. Its synchronous wait blocks until it ended.
// Owned by the download centre like every downloader. Main thread only.

#include "filesystems/cache/NativeDownloadFileOperation.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qel {

class NativeDownloadLocalFileOperation : public NativeDownloadFileOperation {
public:
    NativeDownloadLocalFileOperation(const std::shared_ptr<DefaultCacheFileSystem>& fileSystem,
                                     const PackageBundle& bundle, std::string url)
        : NativeDownloadFileOperation(fileSystem, bundle, std::move(url)) {}

protected:
    void InternalStart() override;
    void InternalUpdate() override;
    void InternalWaitForAsyncComplete() override;

private:
    ESteps _steps = ESteps::None;
};

}  // namespace qel
