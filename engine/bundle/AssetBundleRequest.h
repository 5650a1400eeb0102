#pragma once
// Asynchronous asset load from a loaded bundle (AssetBundle::Load*Async).
// Done in a later frame; reading Asset() or AllAssets() before then loads
// at once. Main thread only.

#include "engine/runtime/AsyncOperation.h"
#include "engine/runtime/Object.h"

#include <functional>
#include <memory>
#include <vector>

namespace qel::engine {

class AssetBundleRequest : public AsyncOperation {
public:
    using Loader = std::function<std::vector<std::shared_ptr<Object>>()>;
    explicit AssetBundleRequest(Loader loader) : _loader(std::move(loader)) {}

    // The first loaded object, or null.
    std::shared_ptr<Object> Asset() {
        Finish();
        return _objects.empty() ? nullptr : _objects.front();
    }
    // Every loaded object; empty when nothing matched.
    const std::vector<std::shared_ptr<Object>>& AllAssets() {
        Finish();
        return _objects;
    }

private:
    void OnFinish() override {
        _objects = _loader();
        _loader = nullptr;  // the loader holds the bundle; let it go
    }

    Loader _loader;
    std::vector<std::shared_ptr<Object>> _objects;  // written by OnFinish
};

}  // namespace qel::engine
