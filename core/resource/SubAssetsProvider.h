#pragma once
// Provider of an asset with its sub-objects: once its bundles are loaded it runs the main bundle
// result's LoadSubAssetsAsync and keeps what it returns. See ProviderOperation for
// ownership. Main thread only.

#include "core/resource/ProviderOperation.h"

#include <memory>

namespace qel {

class FSLoadSubAssetsOperation;

class SubAssetsProvider : public ProviderOperation {
public:
    using ProviderOperation::ProviderOperation;

protected:
    StepStatus ProcessBundleResult() override;
    void ReleaseLoadOperation() override;

private:
    std::shared_ptr<FSLoadSubAssetsOperation>
        _loadSubAssetsOp;  // child; made on the first pass after the bundles loaded
};

}  // namespace qel
