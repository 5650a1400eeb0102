#pragma once
// Destroys what no handle needs any more, in loopCount passes; each pass
// frees one more level of a dependency chain. Yields to the next frame
// when the scheduler's time slice is spent, except inside a synchronous
// wait. Scheduled under the package; holds the manager strongly while it
// runs. Always succeeds. Main thread only.

#include "core/operations/AsyncOperationBase.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qel {

class PackageResourceManager;

class UnloadUnusedAssetsOperation : public AsyncOperationBase {
public:
    enum class ESteps : int32_t { None = 0, UnloadUnused = 1, Done = 2 };

    UnloadUnusedAssetsOperation(std::shared_ptr<PackageResourceManager> resourceManager, int32_t loopCount);

protected:
    void InternalStart() override;
    void InternalUpdate() override;
    void InternalWaitForAsyncComplete() override;
    std::string InternalGetDesc() const override;

private:
    void RunPass();

    std::shared_ptr<PackageResourceManager> _resManager;
    int32_t _loopCount;
    int32_t _loopCounter = 0;  // passes still to run
    ESteps _steps = ESteps::None;
};

}  // namespace qel
