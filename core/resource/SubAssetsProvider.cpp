#include "core/resource/SubAssetsProvider.h"

#include "core/filesystem/BundleResult.h"
#include "core/filesystem/FSLoadSubAssetsOperation.h"

namespace qel {

void SubAssetsProvider::ProcessBundleResult() {
    if (!_loadSubAssetsOp) {
        _loadSubAssetsOp = BundleResultObject()->LoadSubAssetsAsync(MainAssetInfo());
        _loadSubAssetsOp->StartOperation();
        AddChildOperation(_loadSubAssetsOp);
    }
    if (IsWaitForAsyncComplete()) _loadSubAssetsOp->WaitForAsyncComplete();
    _loadSubAssetsOp->UpdateOperation();
    SetProgress(_loadSubAssetsOp->Progress());
    if (!_loadSubAssetsOp->IsDone()) return;
    if (_loadSubAssetsOp->Status() != EOperationStatus::Succeeded) {
        InvokeCompletion(_loadSubAssetsOp->Error(), EOperationStatus::Failed);
        return;
    }
    _subAssetObjects = _loadSubAssetsOp->Result;
    InvokeCompletion("", EOperationStatus::Succeeded);
}

}  // namespace qel
