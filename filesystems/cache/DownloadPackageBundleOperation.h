#pragma once
// The cache's download of one bundle (its FSDownloadFileOperation): skips a
// bundle that is cached already, takes the file's shared downloader from
// the download centre and retries failed attempts after more than one
// second of unscaled frame time, alternating main and fallback URL by its
// own attempt count. Each retry first looks whether the bundle was cached
// meanwhile. Attempts end for good on an abort, a permanent failure of the
// downloader, or the third failed verification, whatever the retry count.
//
// Made unstarted by DefaultCacheFileSystem::DownloadFileAsync; the caller
// starts it and owns it. Holds one reference on the current downloader
// (given back when aborted or dropped unfinished); refers to the file
// system weakly. Main thread only.

#include "core/filesystem/DownloadFileOptions.h"
#include "core/filesystem/FSDownloadFileOperation.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qel {

class DefaultCacheFileSystem;
class NativeDownloadFileOperation;

class DownloadPackageBundleOperation : public FSDownloadFileOperation {
public:
    // After this many failed verifications the download fails for good.
    static constexpr int32_t MaxVerifyFailures = 3;

    DownloadPackageBundleOperation(const std::shared_ptr<DefaultCacheFileSystem>& fileSystem,
                                   const PackageBundle& bundle, DownloadFileOptions options);
    ~DownloadPackageBundleOperation() override;

    // The URL of the next attempt (main on even counts, fallback on odd); advances the count.
    std::string GetRequestURL();

protected:
    void InternalStart() override;
    void InternalUpdate() override;
    void InternalWaitForAsyncComplete() override;
    void InternalAbort() override;

private:
    enum class ESteps { None, CheckExists, CreateRequest, CheckRequest, TryAgain, Done };
    void ReleaseDownloader();
    void Fail(std::string error);  // Status and Error only

    std::weak_ptr<DefaultCacheFileSystem> _fileSystem;  // weak: a download must not keep a destroyed cache alive
    DownloadFileOptions _options;
    std::shared_ptr<NativeDownloadFileOperation> _nativeDownloadFileOp;  // the current attempt's; one reference held
    bool _holdsReference = false;                                        // our reference on it is not given back
    int32_t _requestCount = 0;
    float _tryAgainTimer = 0.0f;
    int32_t _failedTryAgain;
    int32_t _verifyFailures = 0;
    ESteps _steps = ESteps::None;
};

}  // namespace qel
