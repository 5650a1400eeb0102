/*
 * Drives one child load across passes, creating it on the first and polling it afterwards, and
 * publishes the asset only once the child has succeeded.
 */
#include "core/resource/AssetProvider.h"

#include "core/filesystem/BundleResult.h"
#include "core/filesystem/FSLoadAssetOperation.h"

namespace qel {

ProviderOperation::StepStatus AssetProvider::ProcessBundleResult() {
    if (!_loadAssetOp) {
        _loadAssetOp = BundleResultObject()->LoadAssetAsync(MainAssetInfo());
        _loadAssetOp->StartOperation();
        AddChildOperation(_loadAssetOp);
    }
    // Passes a blocking wait on to the child before its state is read below.
    if (IsWaitForAsyncComplete()) _loadAssetOp->WaitForAsyncComplete();
    _loadAssetOp->UpdateOperation();
    SetProgress(_loadAssetOp->Progress());
    if (!_loadAssetOp->IsDone()) return {};
    if (_loadAssetOp->Status() != EOperationStatus::Succeeded) return {EOperationStatus::Failed, _loadAssetOp->Error()};
    _assetObject = _loadAssetOp->Result;
    return {EOperationStatus::Succeeded, {}};
}

void AssetProvider::ReleaseLoadOperation() {
    // Ends the child while the pointer is still held; reset then clears it.
    EndDroppedOperation(_loadAssetOp);
    _loadAssetOp.reset();
}

}  // namespace qel
