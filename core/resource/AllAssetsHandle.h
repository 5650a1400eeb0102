#pragma once
// Handle of a load of all assets of a bundle. See HandleBase for ownership
// and validity. Main thread only.

#include "core/resource/HandleBase.h"

#include <memory>
#include <span>

namespace qel {

class AllAssetsHandle : public HandleBase {
public:
    using HandleBase::HandleBase;

    HandleCompletedEvent<AllAssetsHandle> Completed() { return {*this, _callback, "AllAssetsHandle is invalid"}; }
    void WaitForAsyncComplete();
    void InvokeCallback() override;

    // In load order; empty when invalid.
    std::span<const std::shared_ptr<engine::Object>> AllAssetObjects() const;

private:
    Event<AllAssetsHandle&> _callback;  // until the provider completes
};

}  // namespace qel
