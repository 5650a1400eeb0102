/*
 * Runs one child load over repeated passes: the first pass creates, starts and attaches it, later
 * passes update it and copy its progress, and the result is taken only after success.
 */
#include "core/resource/AllAssetsProvider.h"

#include "core/filesystem/BundleResult.h"
#include "core/filesystem/FSLoadAllAssetsOperation.h"

namespace qel {

ProviderOperation::StepStatus AllAssetsProvider::ProcessBundleResult() {
    if (!_loadAllAssetsOp) {
        _loadAllAssetsOp = BundleResultObject()->LoadAllAssetsAsync(MainAssetInfo());
        _loadAllAssetsOp->StartOperation();
        AddChildOperation(_loadAllAssetsOp);
    }
    if (IsWaitForAsyncComplete()) _loadAllAssetsOp->WaitForAsyncComplete();
    _loadAllAssetsOp->UpdateOperation();
    SetProgress(_loadAllAssetsOp->Progress());
    // An empty status means unfinished, so the next pass resumes with the same operation.
    if (!_loadAllAssetsOp->IsDone()) return {};
    if (_loadAllAssetsOp->Status() != EOperationStatus::Succeeded)
        return {EOperationStatus::Failed, _loadAllAssetsOp->Error()};
    _allAssetObjects = _loadAllAssetsOp->Result;
    return {EOperationStatus::Succeeded, {}};
}

void AllAssetsProvider::ReleaseLoadOperation() {
    // Must precede the reset, which gives up the pointer this call needs.
    EndDroppedOperation(_loadAllAssetsOp);
    _loadAllAssetsOp.reset();
}

}  // namespace qel
