#pragma once
// Plain HTTP download of one bundle file into the cache's temp file,
// written beside it and moved into place only when the response completes
// (the engine's overwrite mode); a partial file is removed on abort.
// Owned by the download centre like every downloader. Main thread only.

#include "filesystems/cache/NativeDownloadFileOperation.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qel {

class NativeDownloadNormalFileOperation : public NativeDownloadFileOperation {
public:
    NativeDownloadNormalFileOperation(const std::shared_ptr<DefaultCacheFileSystem>& fileSystem,
                                      const PackageBundle& bundle, std::string url)
        : NativeDownloadFileOperation(fileSystem, bundle, std::move(url)) {}

protected:
    void InternalStart() override;
    void InternalUpdate() override;
    void InternalWaitForAsyncComplete() override;

private:
    bool SendRequest();

    ESteps _steps = ESteps::None;
};

}  // namespace qel
