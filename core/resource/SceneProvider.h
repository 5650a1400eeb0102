#pragma once
// Provider of one scene load: once its bundles are loaded it runs the main
// bundle result's scene load, which stays before activation while the
// load is suspended. Never shared: every scene request has its own key.
// See ProviderOperation for ownership. Main thread only.

#include "core/resource/ProviderOperation.h"
#include "engine/scene/LoadSceneParameters.h"

#include <memory>
#include <string>

namespace qel {

class FSLoadSceneOperation;

class SceneProvider : public ProviderOperation {
public:
    SceneProvider(const std::shared_ptr<PackageResourceManager>& manager, std::string providerKey,
                  std::shared_ptr<AssetInfo> assetInfo, std::shared_ptr<LoadBundleFileOperation> mainLoader,
                  std::vector<std::shared_ptr<LoadBundleFileOperation>> dependLoaders,
                  const engine::LoadSceneParameters& loadParams, bool suspendLoad);

    // The scene may activate from the next pass on.
    void UnSuspendLoad() { _suspendLoad = false; }
    bool SuspendLoad() const { return _suspendLoad; }

protected:
    StepStatus ProcessBundleResult() override;
    void ReleaseLoadOperation() override;

private:
    engine::LoadSceneParameters _loadParams;
    bool _suspendLoad;
    std::shared_ptr<FSLoadSceneOperation> _loadSceneOp;  // child; made on the first pass after the bundles loaded
};

}  // namespace qel
