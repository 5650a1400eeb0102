#pragma once
// Loads one bundle file through its owning file system and keeps the
// loaded result while anything needs it. One per bundle name per package.
//
// Owned by the manager's loader map; the providers that need the bundle
// hold it as a child, start and update it (it is never scheduled itself),
// and each holds one reference (RefCount). It lists, weakly, the providers
// whose main bundle it is, and owns its Result until DestroyLoader unloads
// it. It refers to the manager weakly. Main thread only.

#include "core/operations/AsyncOperationBase.h"
#include "core/resource/BundleInfo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qel {

class BundleResult;
class FSLoadBundleOperation;
class PackageResourceManager;
class ProviderOperation;

class LoadBundleFileOperation : public AsyncOperationBase {
public:
    enum class ESteps : int32_t { None = 0, CheckConcurrency = 1, LoadBundleFile = 2, Done = 3 };

    // Only the resource manager makes loaders.
    LoadBundleFileOperation(const std::shared_ptr<PackageResourceManager>& manager, BundleInfo bundleInfo);

    // --- State ---
    const BundleInfo& TargetBundleInfo() const { return _targetBundleInfo; }
    bool IsDestroyed() const { return _isDestroyed; }
    int32_t RefCount() const { return _refCount; }
    float DownloadProgress() const { return _downloadProgress; }
    int64_t DownloadedBytes() const { return _downloadedBytes; }
    const std::shared_ptr<BundleResult>& Result() const { return _result; }
    ESteps Steps() const { return _steps; }

    // --- References ---
    void AddRef() { ++_refCount; }
    void ReleaseRef() { --_refCount; }
    void AddProvider(const std::shared_ptr<ProviderOperation>& provider);

    // --- Destroy rules ---
    void TryDestroyProviders();
    bool CanReleaseLoader() const;
    bool CanDestroyLoader() const;
    // Throws "Bundle file loader is not done : " / "Bundle file loader ref is not zero : " + name on misuse.
    void DestroyLoader();
    void TryAbortLoader();
    // The manager is going: ends a load in flight and destroys the loader
    // (its providers were destroyed first, so nothing references it).
    void DestroyWithManager();

protected:
    void InternalStart() override;
    void InternalUpdate() override;
    void InternalAbort() override;
    void InternalWaitForAsyncComplete() override;
    std::string InternalGetDesc() const override;

private:
    const std::string& BundleName() const;
    // Gives the manager's loading place back once, however the file load ended.
    void ReleaseLoadingSlot();

    std::weak_ptr<PackageResourceManager> _resManager;            // weak: the manager owns us
    std::vector<std::weak_ptr<ProviderOperation>> _providers;     // weak: the manager owns them
    std::vector<std::shared_ptr<ProviderOperation>> _removeList;  // scratch of TryDestroyProviders
    std::shared_ptr<FSLoadBundleOperation> _loadBundleOp;         // child, from its creation until DestroyLoader
    ESteps _steps = ESteps::None;
    BundleInfo _targetBundleInfo;
    bool _isDestroyed = false;
    bool _holdsLoadingSlot = false;  // counted in the manager's BundleLoadingCount
    int32_t _refCount = 0;
    float _downloadProgress = 0.0f;         // copied from _loadBundleOp on every update
    int64_t _downloadedBytes = 0;           // copied likewise
    std::shared_ptr<BundleResult> _result;  // owned until DestroyLoader unloads and drops it
};

}  // namespace qel
