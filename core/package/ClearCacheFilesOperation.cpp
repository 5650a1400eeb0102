#include "core/package/ClearCacheFilesOperation.h"

#include "core/package/PlayModeImpl.h"

// Skeleton: the steps are filled in next.

namespace qel {

ClearCacheFilesOperation::ClearCacheFilesOperation(std::shared_ptr<PlayModeImpl> impl, ClearCacheFilesOptions options)
    : _impl(std::move(impl)), _options(std::move(options)) {}
std::string ClearCacheFilesOperation::InternalGetDesc() const { return {}; }

void ClearCacheFilesOperation::InternalStart() {
    SetStatus(EOperationStatus::Failed);
    SetError("Not built yet");
}
void ClearCacheFilesOperation::InternalUpdate() {}

}  // namespace qel
