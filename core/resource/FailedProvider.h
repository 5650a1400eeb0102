#pragma once
// A provider for a request refused before it could load (locked manager,
// invalid or unroutable request): no key, no loaders, never scheduled and
// never in the manager's map. The manager completes it at once; only the
// handles made on it own it. Main thread only.

#include "core/resource/ProviderOperation.h"

#include <memory>
#include <string>

namespace qel {

class FailedProvider : public ProviderOperation {
public:
    FailedProvider(const std::shared_ptr<PackageResourceManager>& manager, std::shared_ptr<AssetInfo> assetInfo)
        : ProviderOperation(manager, std::string(), std::move(assetInfo), nullptr, {}) {}

    void SetCompletedWithError(const std::string& error) { CompleteRefused(error); }

protected:
    StepStatus ProcessBundleResult() override { return {}; }
};

}  // namespace qel
