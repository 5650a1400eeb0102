#pragma once
// Provider of one asset: once its bundles are loaded it runs the main bundle
// result's LoadAssetAsync and keeps what it returns. See ProviderOperation for
// ownership. Main thread only.

#include "core/resource/ProviderOperation.h"

#include <memory>

namespace qel {

class FSLoadAssetOperation;

class AssetProvider : public ProviderOperation {
public:
    using ProviderOperation::ProviderOperation;

protected:
    StepStatus ProcessBundleResult() override;
    void ReleaseLoadOperation() override;

private:
    std::shared_ptr<FSLoadAssetOperation> _loadAssetOp;  // child; made on the first pass after the bundles loaded
};

}  // namespace qel
