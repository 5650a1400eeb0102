/*
 * Loads an asset with its sub-objects from the provider's main bundle result. ProcessBundleResult
 * is run pass after pass: the first starts the load, later ones update it until it is done, and
 * the last hands over the objects or the error.
 */
#include "core/resource/SubAssetsProvider.h"

#include "core/filesystem/BundleResult.h"
#include "core/filesystem/FSLoadSubAssetsOperation.h"

namespace qel {

ProviderOperation::StepStatus SubAssetsProvider::ProcessBundleResult() {
    // The pointer doubles as the "already started" mark, so repeated passes share one load.
    if (!_loadSubAssetsOp) {
        _loadSubAssetsOp = BundleResultObject()->LoadSubAssetsAsync(MainAssetInfo());
        _loadSubAssetsOp->StartOperation();
        AddChildOperation(_loadSubAssetsOp);
    }
    // In a synchronous wait the child is finished first, so the checks below can end the provider
    // in this same pass.
    if (IsWaitForAsyncComplete()) _loadSubAssetsOp->WaitForAsyncComplete();
    _loadSubAssetsOp->UpdateOperation();
    SetProgress(_loadSubAssetsOp->Progress());
    if (!_loadSubAssetsOp->IsDone()) return {};
    if (_loadSubAssetsOp->Status() != EOperationStatus::Succeeded)
        return {EOperationStatus::Failed, _loadSubAssetsOp->Error()};
    // Stored only on success; a failed load leaves _subAssetObjects as it was.
    _subAssetObjects = _loadSubAssetsOp->Result;
    return {EOperationStatus::Succeeded, {}};
}

// The operation is ended before the last use of the pointer here; objects already handed to
// _subAssetObjects stay there.
void SubAssetsProvider::ReleaseLoadOperation() {
    EndDroppedOperation(_loadSubAssetsOp);
    _loadSubAssetsOp.reset();
}

}  // namespace qel
