#pragma once
// Unloads the scene of one scene handle once its load has finished. Does
// not release the handle: the resource manager does that when the engine
// reports the scene unloaded. Scheduled under the request's package;
// holds the provider strongly while it runs. Main thread only.

#include "core/operations/AsyncOperationBase.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qel {

class ProviderOperation;

namespace engine {
class SceneAsyncOperation;
}

class UnloadSceneOperation : public AsyncOperationBase {
public:
    enum class ESteps : int32_t { None = 0, CheckError = 1, WaitDone = 2, UnLoadScene = 3, Done = 4 };

    // Fails with the error on its first update; an empty error throws std::invalid_argument.
    explicit UnloadSceneOperation(std::string error);
    // Must be a scene provider (else NotImplemented); a held-back load is released at once.
    explicit UnloadSceneOperation(std::shared_ptr<ProviderOperation> provider);

protected:
    void InternalStart() override;
    void InternalUpdate() override;
    std::string InternalGetDesc() const override;

private:
    ESteps _steps = ESteps::None;
    std::string _error;
    std::shared_ptr<ProviderOperation> _provider;
    std::shared_ptr<engine::SceneAsyncOperation> _asyncOp;  // once requested
};

}  // namespace qel
