#pragma once
// Loads one asset from an engine bundle for one request. Made unstarted by
// AssetBundleResult; the provider starts it as a child. Shares the engine
// bundle with the result. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "core/filesystem/FSLoadAssetOperation.h"

namespace qel {

class AssetInfo;
class PackageBundle;

namespace engine {
class AssetBundle;
class AssetBundleRequest;
}

class AssetBundleLoadAssetOperation : public FSLoadAssetOperation {
public:
    enum class ESteps : int32_t { None = 0, CheckBundle = 1, LoadAsset = 2, CheckResult = 3, Done = 4 };

    // The bundle record outlives the operation (its loader keeps the manifest).
    AssetBundleLoadAssetOperation(const PackageBundle& packageBundle, std::shared_ptr<engine::AssetBundle> assetBundle,
       std::shared_ptr<AssetInfo> assetInfo);

protected:
    void InternalStart() override;
    void InternalUpdate() override;
    void InternalWaitForAsyncComplete() override;

private:
    const PackageBundle* _packageBundle;
    std::shared_ptr<engine::AssetBundle> _assetBundle;
    std::shared_ptr<AssetInfo> _assetInfo;
    std::shared_ptr<engine::AssetBundleRequest> _request;  // the asynchronous engine load, once made
    ESteps _steps = ESteps::None;
};

}  // namespace qel
