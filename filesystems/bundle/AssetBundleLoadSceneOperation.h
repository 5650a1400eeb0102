#pragma once
// Loads one scene listed by a loaded engine bundle for one request, with
// activation held back while suspended. Made unstarted by
// AssetBundleResult; the scene provider starts it as a child. A
// synchronous wait always ends with the scene activated or failed, never
// with a scene still loading. Main thread only.

#include "core/filesystem/FSLoadSceneOperation.h"
#include "engine/scene/LoadSceneParameters.h"

#include <cstdint>
#include <memory>

namespace qel {

class AssetInfo;

namespace engine {
class SceneAsyncOperation;
}

class AssetBundleLoadSceneOperation : public FSLoadSceneOperation {
public:
    enum class ESteps : int32_t { None = 0, LoadScene = 1, CheckResult = 2, Done = 3 };

    AssetBundleLoadSceneOperation(std::shared_ptr<AssetInfo> assetInfo, const engine::LoadSceneParameters& loadParams,
                                  bool suspendLoad);

    void UnSuspendLoad() override { _suspendLoad = false; }

protected:
    void InternalStart() override;
    void InternalUpdate() override;
    void InternalAbort() override;
    void InternalWaitForAsyncComplete() override;

private:
    std::shared_ptr<AssetInfo> _assetInfo;
    engine::LoadSceneParameters _loadParams;
    bool _suspendLoad;
    std::shared_ptr<engine::SceneAsyncOperation> _asyncOperation;  // the engine's request, once made
    ESteps _steps = ESteps::None;
};

}  // namespace qel
