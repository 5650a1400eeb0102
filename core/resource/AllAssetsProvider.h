#pragma once
// Provider of all assets of a bundle: once its bundles are loaded it runs the main bundle
// result's LoadAllAssetsAsync and keeps what it returns. See ProviderOperation for
// ownership. Main thread only.

#include "core/resource/ProviderOperation.h"

#include <memory>

namespace qel {

class FSLoadAllAssetsOperation;

class AllAssetsProvider : public ProviderOperation {
public:
    using ProviderOperation::ProviderOperation;

protected:
    StepStatus ProcessBundleResult() override;
    void ReleaseLoadOperation() override;

private:
    std::shared_ptr<FSLoadAllAssetsOperation>
        _loadAllAssetsOp;  // child; made on the first pass after the bundles loaded
};

}  // namespace qel
