#pragma once
// Loaded bundle containers. The engine keeps every loaded bundle in a
// registry so that it can unload all of them at once.

#include <memory>
#include <vector>

#include "engine/Object.h"

namespace qel::engine {

class AssetBundle : public Object {
public:
    using Object::Object;

    // Unloads every loaded bundle; with unloadAllObjects the objects loaded
    // from them are destroyed too.
    static void UnloadAllAssetBundles(bool unloadAllObjects);
    static std::vector<std::shared_ptr<AssetBundle>> GetAllLoadedAssetBundles();

    void Unload(bool unloadAllLoadedObjects);

protected:
    static void RegisterLoaded(const std::shared_ptr<AssetBundle>& bundle);
    virtual void OnUnload(bool /*unloadAllLoadedObjects*/) {}

private:
    bool _loaded = false;  // set by RegisterLoaded, cleared by Unload
};

}  // namespace qel::engine
