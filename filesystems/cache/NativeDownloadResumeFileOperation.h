#pragma once
// Resumable HTTP download: a partial temp file left by an earlier attempt
// is continued with a Range request; the engine appends only a 206 that
// starts at the file's length and restarts the file on a 200. The partial
// file survives an abort for the next attempt. A 416 deletes it and starts
// over once, without Range, within the same attempt.
// Owned by the download centre like every downloader. Main thread only.

#include "filesystems/cache/NativeDownloadFileOperation.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qel {

class NativeDownloadResumeFileOperation : public NativeDownloadFileOperation {
public:
    NativeDownloadResumeFileOperation(const std::shared_ptr<DefaultCacheFileSystem>& fileSystem,
                                      const PackageBundle& bundle, std::string url)
        : NativeDownloadFileOperation(fileSystem, bundle, std::move(url)) {}

protected:
    void InternalStart() override;
    void InternalUpdate() override;
    void InternalWaitForAsyncComplete() override;

private:
    bool SendRequest();

    int64_t _fileOriginLength = 0;  // bytes in the temp file when the request began; 0 after a 200
    bool _restartedAfter416 = false;
    ESteps _steps = ESteps::None;
};

}  // namespace qel
