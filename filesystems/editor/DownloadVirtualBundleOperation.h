#pragma once
// The editor simulation's "download" of one bundle: no transfer, only a
// byte count that grows at the file system's simulated speed; when it
// completes the bundle is recorded as present. A bundle present already
// succeeds at once. Alternates main and fallback URL (both the bundle's
// name) by its own attempt count and retries after more than one second
// of unscaled time; a synchronous wait always fails, as a real transfer
// cannot finish within one.
//
// Made unstarted by DefaultEditorFileSystem::DownloadFileAsync; the caller
// starts and owns it. Refers to the file system weakly. Main thread only.

#include "core/filesystem/DownloadFileOptions.h"
#include "core/filesystem/FSDownloadFileOperation.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qel {

class DefaultEditorFileSystem;
class NativeVirtualBundleRequestOperation;

class DownloadVirtualBundleOperation : public FSDownloadFileOperation {
public:
    DownloadVirtualBundleOperation(const std::shared_ptr<DefaultEditorFileSystem>& fileSystem,
                                   const PackageBundle& bundle, DownloadFileOptions options);
    ~DownloadVirtualBundleOperation() override;

protected:
    void InternalStart() override;
    void InternalUpdate() override;
    void InternalWaitForAsyncComplete() override;
    std::string InternalGetDesc() const override { return "BundleName : " + Bundle.BundleName; }

private:
    enum class ESteps { None = 0, CheckExists = 1, CreateRequest = 2, CheckRequest = 3, TryAgain = 4, Done = 5 };
    void Fail(std::string error);  // status and error only

    std::weak_ptr<DefaultEditorFileSystem> _fileSystem;
    DownloadFileOptions _options;
    std::shared_ptr<NativeVirtualBundleRequestOperation> _request;  // the current attempt; also in Children
    int32_t _requestCount = 0;                                      // attempts made so far
    float _tryAgainTimer = 0.0f;                                    // unscaled seconds waited before a retry
    int32_t _failedTryAgain;                                        // retries left
    ESteps _steps = ESteps::None;
};

}  // namespace qel
