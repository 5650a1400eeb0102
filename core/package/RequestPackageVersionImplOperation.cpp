#include "core/package/RequestPackageVersionImplOperation.h"

#include "core/package/PlayModeImpl.h"

// Skeleton: the steps are filled in next.

namespace qel {

RequestPackageVersionImplOperation::RequestPackageVersionImplOperation(std::shared_ptr<PlayModeImpl> impl,
                                                                       bool appendTimeTicks, int32_t timeout)
    : _impl(std::move(impl)), _appendTimeTicks(appendTimeTicks), _timeout(timeout) {}

void RequestPackageVersionImplOperation::InternalStart() {
    SetStatus(EOperationStatus::Failed);
    SetError("Not built yet");
}
void RequestPackageVersionImplOperation::InternalUpdate() {}

}  // namespace qel
