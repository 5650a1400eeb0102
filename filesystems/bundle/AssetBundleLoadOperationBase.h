#pragma once
// The steps shared by the three object loads from an engine bundle (one
// asset, an asset with its sub-assets, all assets): check the bundle, start
// the engine load (synchronous when a wait is running), collect its result.
// The kinds give the engine calls and the final verdict. Made unstarted by
// AssetBundleResult; the provider starts it as a child. Shares the engine
// bundle with the result. Main thread only.

#include "core/manifest/AssetInfo.h"
#include "core/manifest/PackageBundle.h"
#include "core/utility/QelLogger.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/AssetBundleRequest.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qel {

template <typename TResultOperation>
class AssetBundleLoadOperationBase : public TResultOperation {
public:
    enum class ESteps : int32_t { None = 0, CheckBundle = 1, LoadAsset = 2, CheckResult = 3, Done = 4 };

protected:
    // The bundle record outlives the operation (its loader keeps the manifest).
    AssetBundleLoadOperationBase(const PackageBundle& packageBundle, std::shared_ptr<engine::AssetBundle> assetBundle,
                                 std::shared_ptr<AssetInfo> assetInfo)
        : _packageBundle(&packageBundle), _assetBundle(std::move(assetBundle)), _assetInfo(std::move(assetInfo)) {}

    // --- The kind's engine calls ---
    virtual void LoadNow() = 0;  // synchronous load into Result
    virtual std::shared_ptr<engine::AssetBundleRequest> LoadLater() = 0;
    virtual void TakeResult(engine::AssetBundleRequest& request) = 0;
    virtual void Finish() = 0;  // sets the final status from Result

    void InternalStart() override { _steps = ESteps::CheckBundle; }

    void InternalUpdate() override {
        switch (_steps) {
            case ESteps::None:
            case ESteps::Done: return;
            case ESteps::CheckBundle:
                if (!_assetBundle || !_assetBundle->IsLoaded()) {
                    _steps = ESteps::Done;
                    this->SetStatus(EOperationStatus::Failed);
                    this->SetError("The bundle " + _packageBundle->BundleName +
                                   " has been destroyed due to native engine bugs !");
                    return;
                }
                _steps = ESteps::LoadAsset;
                [[fallthrough]];
            case ESteps::LoadAsset:
                if (this->IsWaitForAsyncComplete()) LoadNow();
                else _request = LoadLater();
                _steps = ESteps::CheckResult;
                [[fallthrough]];
            case ESteps::CheckResult:
                if (_request) {
                    if (this->IsWaitForAsyncComplete()) {
                        QelLogger::Warning("Suspend the main thread to load native asset.");
                    } else {
                        this->SetProgress(_request->Progress());
                        if (!_request->IsDone()) return;
                    }
                    TakeResult(*_request);
                    _request.reset();
                }
                _steps = ESteps::Done;
                Finish();
                return;
        }
    }

    void InternalWaitForAsyncComplete() override {
        while (!this->ExecuteWhileDone()) {}
        _steps = ESteps::Done;
    }

    const PackageBundle* _packageBundle;
    std::shared_ptr<engine::AssetBundle> _assetBundle;
    std::shared_ptr<AssetInfo> _assetInfo;

private:
    std::shared_ptr<engine::AssetBundleRequest> _request;  // the asynchronous engine load, once made
    ESteps _steps = ESteps::None;
};

}  // namespace qel
