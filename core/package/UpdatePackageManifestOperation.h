#pragma once
// Activates a package version's manifest: succeeds at once when that
// version is active already (exact comparison; a given local load is then
// never started), else loads it through the given local load operation or
// the main file system and makes it the play mode's active manifest. A
// failure leaves the active manifest as it was. Main thread only.

#include "core/filesystem/FSLoadPackageManifestOperation.h"
#include "core/operations/AsyncOperationBase.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qel {

class PlayModeImpl;

class UpdatePackageManifestOperation : public AsyncOperationBase {
public:
    enum class ESteps : int32_t {
        None = 0,
        CheckParams = 1,
        CheckActiveManifest = 2,
        LoadPackageManifest = 3,
        Done = 4
    };

    // localLoadOperation: an unstarted manifest load of a local file system, or null.
    UpdatePackageManifestOperation(std::shared_ptr<PlayModeImpl> impl, std::string packageVersion, int32_t timeout,
                                   std::shared_ptr<FSLoadPackageManifestOperation> localLoadOperation);

protected:
    void InternalStart() override;
    void InternalUpdate() override;
    std::string InternalGetDesc() const override;  // "PackageVersion : " + the version

private:
    std::shared_ptr<PlayModeImpl> _impl;
    std::string _packageVersion;
    int32_t _timeout;  // seconds
    std::shared_ptr<FSLoadPackageManifestOperation> _localLoadOperation;
    std::shared_ptr<FSLoadPackageManifestOperation> _loadPackageManifestOp;
    ESteps _steps = ESteps::None;
};

}  // namespace qel
