/*
 * Settles each load in InternalStart, which sets the Failed status and the error text without
 * touching a bundle or a scene. A template carries this for the three asset kinds, whose
 * subclasses supply just the base and the text; the scene operation repeats the pattern on its own
 * base with its own steps. Updates are empty because nothing is left to advance after the start.
 */
#pragma once
// The four load operations of a simulated bundle of the editor-simulation
// file system: they work only inside the editor, so in the player each
// fails when started with its own text (not logged). Made unstarted by
// VirtualBundleResult; they keep what they were made with. Main thread only.

#include "core/filesystem/FSLoadAllAssetsOperation.h"
#include "core/filesystem/FSLoadAssetOperation.h"
#include "core/filesystem/FSLoadSceneOperation.h"
#include "core/filesystem/FSLoadSubAssetsOperation.h"
#include "engine/scene/LoadSceneParameters.h"

#include <cstdint>
#include <memory>

namespace qel {

class AssetInfo;
class PackageBundle;

enum class EVirtualBundleSteps : int32_t { None = 0, CheckBundle = 1, LoadAsset = 2, CheckResult = 3, Done = 4 };

// The three asset kinds differ only in their base and text.
template <typename TBase>
class VirtualBundleAssetLoadOperation : public TBase {
public:
    // The text is kept as a bare pointer and read only in InternalStart, so it must outlive the
    // operation; the subclasses below pass string literals, which last for the whole program.
    VirtualBundleAssetLoadOperation(const PackageBundle& packageBundle, std::shared_ptr<AssetInfo> assetInfo,
                                    const char* error)
        : _packageBundle(&packageBundle), _assetInfo(std::move(assetInfo)), _errorText(error) {}

protected:
    void InternalStart() override {
        _steps = EVirtualBundleSteps::Done;
        // The base depends on TBase, so SetStatus and SetError need this-> to be looked up in it;
        // the unqualified names would not compile.
        this->SetStatus(EOperationStatus::Failed);
        this->SetError(_errorText);
    }
    void InternalUpdate() override {}
    void InternalWaitForAsyncComplete() override {
        // Repeats until ExecuteWhileDone returns true, with no sleep or limit of its own.
        while (!this->ExecuteWhileDone()) {}
        _steps = EVirtualBundleSteps::Done;
    }

private:
    // Not owned: valid only as long as the caller's record lives.
    const PackageBundle* _packageBundle;
    std::shared_ptr<AssetInfo> _assetInfo;
    const char* _errorText;
    EVirtualBundleSteps _steps = EVirtualBundleSteps::None;
};

class VirtualBundleLoadAssetOperation : public VirtualBundleAssetLoadOperation<FSLoadAssetOperation> {
public:
    // The bare template name in the initialiser is the base's injected class name, so its argument
    // need not be repeated.
    VirtualBundleLoadAssetOperation(const PackageBundle& packageBundle, std::shared_ptr<AssetInfo> assetInfo)
        : VirtualBundleAssetLoadOperation(packageBundle, std::move(assetInfo),
                                          "VirtualBundleLoadAssetOperation only support native editor platform !") {}
};

class VirtualBundleLoadSubAssetsOperation : public VirtualBundleAssetLoadOperation<FSLoadSubAssetsOperation> {
public:
    VirtualBundleLoadSubAssetsOperation(const PackageBundle& packageBundle, std::shared_ptr<AssetInfo> assetInfo)
        : VirtualBundleAssetLoadOperation(packageBundle, std::move(assetInfo),
                                          "VirtualBundleLoadSubAssetsOperation only support native editor platform !") {
    }
};

class VirtualBundleLoadAllAssetsOperation : public VirtualBundleAssetLoadOperation<FSLoadAllAssetsOperation> {
public:
    VirtualBundleLoadAllAssetsOperation(const PackageBundle& packageBundle, std::shared_ptr<AssetInfo> assetInfo)
        : VirtualBundleAssetLoadOperation(packageBundle, std::move(assetInfo),
                                          "VirtualBundleLoadAllAssetsOperation only support native editor platform !") {
    }
};

class VirtualBundleLoadSceneOperation : public FSLoadSceneOperation {
public:
    // Separate from EVirtualBundleSteps, and the numbers do not match: Done is 3 here and 4 there.
    enum class ESteps : int32_t { None = 0, LoadScene = 1, CheckResult = 2, Done = 3 };

    VirtualBundleLoadSceneOperation(std::shared_ptr<AssetInfo> assetInfo, const engine::LoadSceneParameters& loadParams,
                                    bool suspendLoad)
        : _assetInfo(std::move(assetInfo)), _loadParams(loadParams), _suspendLoad(suspendLoad) {}

    // Changes the flag alone; no scene is waiting for activation, so status and error stay as they
    // are.
    void UnSuspendLoad() override { _suspendLoad = false; }

protected:
    void InternalStart() override {
        _steps = ESteps::Done;
        SetStatus(EOperationStatus::Failed);
        SetError("VirtualBundleLoadSceneOperation only support native editor platform !");
    }
    void InternalUpdate() override {}
    // One call instead of a loop: the update is empty, so waiting leaves the status that
    // InternalStart set.
    void InternalWaitForAsyncComplete() override { InternalUpdate(); }

private:
    std::shared_ptr<AssetInfo> _assetInfo;
    engine::LoadSceneParameters _loadParams;
    bool _suspendLoad;
    ESteps _steps = ESteps::None;
};

}  // namespace qel
