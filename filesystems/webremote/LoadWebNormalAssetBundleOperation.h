#pragma once
// Loads a plain engine bundle straight from its URL through the engine's
// bundle request (kept in the engine's versioned web cache under the
// bundle's file hash unless that is disabled), retrying as its base says.
// Owned by its file system's bundle-load operation. Main thread only.

#include "filesystems/webremote/LoadWebAssetBundleOperation.h"

#include <memory>

namespace qel {

class NativeAssetBundleRequestOperation;

class LoadWebNormalAssetBundleOperation : public LoadWebAssetBundleOperation {
public:
    enum class ESteps { None = 0, CreateRequest = 1, CheckRequest = 2, TryAgain = 3, Done = 4 };

    LoadWebNormalAssetBundleOperation(const PackageBundle& bundle, DownloadFileOptions options,
                                      bool disableNativeWebCache);

protected:
    void InternalStart() override;
    void InternalUpdate() override;

private:
    bool _disableNativeWebCache;
    std::shared_ptr<NativeAssetBundleRequestOperation> _nativeAssetBundleRequestOp;  // the current attempt; a child
    ESteps _steps = ESteps::None;
};

}  // namespace qel
