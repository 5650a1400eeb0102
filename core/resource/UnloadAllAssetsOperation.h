#pragma once
// Tears down everything a package's resource manager holds: every
// provider, every bundle loader and the scene-handle list; optionally
// releases the callers' handles first and refuses new loads meanwhile.
// Waits over frames only until every provider is done; providers made
// while it waits are asked to end too, and a scene load held back is let
// through. Scheduled under the package; holds the manager strongly while
// it runs. No synchronous wait. Main thread only.

#include "core/operations/AsyncOperationBase.h"
#include "core/resource/UnloadAllAssetsOptions.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace qel {

class PackageResourceManager;

class UnloadAllAssetsOperation : public AsyncOperationBase {
public:
    enum class ESteps : int32_t {
        None = 0,
        CheckOptions = 1,
        ReleaseAll = 2,
        TryAbortLoader = 3,
        RequestForceDestroy = 4,
        CheckLoading = 5,
        DestroyAll = 6,
        Done = 7
    };

    // No options (nullopt) fails the operation with "UnloadAllAssetsOptions is null.".
    UnloadAllAssetsOperation(std::shared_ptr<PackageResourceManager> resourceManager,
                             std::optional<UnloadAllAssetsOptions> options);

protected:
    void InternalStart() override;
    void InternalUpdate() override;

private:
    std::shared_ptr<PackageResourceManager> _resManager;
    std::optional<UnloadAllAssetsOptions> _options;
    ESteps _steps = ESteps::None;
};

}  // namespace qel
