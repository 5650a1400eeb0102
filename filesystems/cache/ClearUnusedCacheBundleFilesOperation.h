#pragma once
// Deletes the recorded bundles that the active manifest does not list,
// spread over frames; fails without an active manifest. Main thread only.

#include "filesystems/cache/ClearCacheBundleFilesOperationBase.h"

#include <memory>

namespace qel {

class ClearUnusedCacheBundleFilesOperation : public ClearCacheBundleFilesOperationBase {
public:
    ClearUnusedCacheBundleFilesOperation(std::shared_ptr<DefaultCacheFileSystem> fileSystem,
                                         std::shared_ptr<const PackageManifest> manifest);

protected:
    void InternalStart() override;
    void InternalUpdate() override;

private:
    enum class ESteps { None = 0, CheckManifest = 1, GetUnusedCacheFiles = 2, ClearUnusedCacheFiles = 3, Done = 4 };

    std::shared_ptr<const PackageManifest> _manifest;  // the active one; null when none
    ESteps _steps = ESteps::None;
};

}  // namespace qel
