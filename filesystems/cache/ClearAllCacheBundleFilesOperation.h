#pragma once
// Deletes the folder of every recorded bundle (data file and record),
// spread over frames; prefix folders, unrecorded folders, the temporary
// and the manifest folders stay. Main thread only.

#include "filesystems/cache/ClearCacheBundleFilesOperationBase.h"

#include <memory>

namespace qel {

class ClearAllCacheBundleFilesOperation : public ClearCacheBundleFilesOperationBase {
public:
    explicit ClearAllCacheBundleFilesOperation(std::shared_ptr<DefaultCacheFileSystem> fileSystem);

protected:
    void InternalStart() override;
    void InternalUpdate() override;

private:
    enum class ESteps { None = 0, GetAllCacheFiles = 1, ClearAllCacheFiles = 2, Done = 3 };

    ESteps _steps = ESteps::None;
};

}  // namespace qel
