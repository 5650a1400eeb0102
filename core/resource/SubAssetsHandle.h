#pragma once
// Handle of an asset load with its sub-objects. See HandleBase for
// ownership and validity. Main thread only.

#include "core/resource/HandleBase.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qel {

class SubAssetsHandle : public HandleBase {
public:
    using HandleBase::HandleBase;

    HandleCompletedEvent<SubAssetsHandle> Completed() { return {*this, _callback, "SubAssetsHandle is invalid"}; }
    void WaitForAsyncComplete();
    void InvokeCallback() override;

    // The asset and its sub-objects in load order; empty when invalid.
    std::span<const std::shared_ptr<engine::Object>> SubAssetObjects() const;
    // The first of that name and type; null (with a warning) when none.
    template <typename TObject>
    std::shared_ptr<TObject> GetSubAssetObject(const std::string& assetName) const {
        if (!IsValidWithWarning()) return nullptr;
        for (const auto& object : ProviderSubAssets())
            if (object && object->Name() == assetName && IsObjectOfType<TObject>(*object))
                return std::static_pointer_cast<TObject>(object);
        WarnNotFound(assetName);
        return nullptr;
    }
    template <typename TObject>
    std::vector<std::shared_ptr<TObject>> GetSubAssetObjects() const {
        std::vector<std::shared_ptr<TObject>> result;
        if (!IsValidWithWarning()) return result;
        for (const auto& object : ProviderSubAssets())
            if (object && IsObjectOfType<TObject>(*object)) result.push_back(std::static_pointer_cast<TObject>(object));
        return result;
    }

private:
    const std::vector<std::shared_ptr<engine::Object>>& ProviderSubAssets() const;
    static void WarnNotFound(const std::string& assetName);

    Event<SubAssetsHandle&> _callback;  // until the provider completes
};

}  // namespace qel
