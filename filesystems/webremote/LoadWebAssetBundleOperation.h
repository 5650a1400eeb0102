#pragma once
// What the two web bundle loaders share: the engine bundle they hand back,
// the download progress, the main/fallback alternation by attempt count
// and the retry rule. A failed attempt is tried again after more than one
// second of unscaled frame time, with the progress reset. Retries are
// bounded whatever FailedTryAgain says: an answer that another attempt
// cannot mend (a 4xx status, a body over the bundle's size, a body that
// fails its CRC or does not decode) ends the load after
// MaxRefusedAttempts of them, and no load tries again more than
// MaxTryAgain times, so a missing or broken file never retries forever.
// Owned by its file system's bundle-load operation (a child). Main thread.

#include "core/filesystem/DownloadFileOptions.h"
#include "core/manifest/PackageBundle.h"
#include "core/operations/AsyncOperationBase.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qel {

namespace engine {
class AssetBundle;
}
class NativeWebRequestOperation;

class LoadWebAssetBundleOperation : public AsyncOperationBase {
public:
    static constexpr int32_t MaxRefusedAttempts = 3;
    static constexpr int32_t MaxTryAgain = 60;

    // --- Read by the file system's load operation ---
    std::shared_ptr<engine::AssetBundle> Result;  // written on success
    float DownloadProgress = 0.0f;
    int64_t DownloadedBytes = 0;

protected:
    LoadWebAssetBundleOperation(const PackageBundle& bundle, DownloadFileOptions options);

    // The URL of the next attempt (main on even counts, fallback on odd); advances the count.
    std::string NextRequestURL();
    // After a failed attempt: true when another one follows (the warning is
    // logged), false when the load ends with the request's error (logged).
    bool CanTryAgain(const NativeWebRequestOperation& request);
    // The pause of the TryAgain step: true once it is over (progress reset, one try used).
    bool TryAgainElapsed();
    void Fail(std::string error);  // status and error only

    PackageBundle _bundle;  // a copy: the load may outlive the manifest
    DownloadFileOptions _options;
    int32_t _requestCount = 0;
    float _tryAgainTimer = 0.0f;  // seconds
    int32_t _failedTryAgain;      // from the options
    int32_t _refusedAttempts = 0;
    int32_t _tryAgainCount = 0;
};

}  // namespace qel
