#pragma once
// Asynchronous load of a bundle container (AssetBundle::Load*Async).
// Done in a later frame; reading Bundle() before then loads at once.
// Null when the container was refused (the reason is in the engine log).
// Main thread only.

#include "engine/runtime/AsyncOperation.h"

#include <functional>
#include <memory>

namespace qel::engine {

class AssetBundle;

class AssetBundleCreateRequest : public AsyncOperation {
public:
    using Loader = std::function<std::shared_ptr<AssetBundle>()>;
    explicit AssetBundleCreateRequest(Loader loader) : _loader(std::move(loader)) {}

    const std::shared_ptr<AssetBundle>& Bundle() {
        Finish();
        return _bundle;
    }

private:
    void OnFinish() override {
        _bundle = _loader();
        _loader = nullptr;  // drops what the loader captured (bytes, stream)
    }

    Loader _loader;
    std::shared_ptr<AssetBundle> _bundle;  // written by OnFinish
};

}  // namespace qel::engine
