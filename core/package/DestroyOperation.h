#pragma once
// Destroys a package: refuses one still initialising, unloads everything
// when a manifest is active (releasing the callers' handles, refusing new
// loads meanwhile), then forgets the package's resource manager and play
// mode, destroys its file systems and aborts every operation still
// scheduled under its name. Scheduled under no package name, so that last
// step leaves it alone; holds the package strongly while it runs. Main
// thread only.

#include "core/operations/AsyncOperationBase.h"
#include "core/resource/UnloadAllAssetsOptions.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qel {

class ResourcePackage;
class UnloadAllAssetsOperation;

class DestroyOperation final : public AsyncOperationBase {
public:
    enum class ESteps : int32_t { None = 0, CheckInitStatus = 1, UnloadAllAssets = 2, DestroyPackage = 3, Done = 4 };

    DestroyOperation(std::shared_ptr<ResourcePackage> resourcePackage, UnloadAllAssetsOptions options);

protected:
    void InternalStart() override;
    void InternalUpdate() override;
    // "PackageVersion : " + the version active when it started ("" without one).
    std::string InternalGetDesc() const override;

private:
    std::shared_ptr<ResourcePackage> _resourcePackage;
    UnloadAllAssetsOptions _options;
    std::shared_ptr<UnloadAllAssetsOperation> _unloadAllAssetsOp;
    ESteps _steps = ESteps::None;
    // Read once at the start: the play mode it comes from is gone after the destroy.
    std::string _packageVersion;
};

}  // namespace qel
