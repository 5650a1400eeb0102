#pragma once
// Provider of a raw file load: completes as soon as its bundles are
// loaded; the handle reads the file through the bundle result. See
// ProviderOperation for ownership. Main thread only.

#include "core/resource/ProviderOperation.h"

namespace qel {

class RawFileProvider : public ProviderOperation {
public:
    using ProviderOperation::ProviderOperation;

protected:
    StepStatus ProcessBundleResult() override { return {EOperationStatus::Succeeded, {}}; }
};

}  // namespace qel
