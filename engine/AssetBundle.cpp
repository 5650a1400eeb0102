/*
 * Keeps loaded bundles in a registry of strong references, so a bundle lives until it is unloaded
 * even if its callers drop it. Unload clears the loaded flag first, which turns a repeated or
 * nested call into a no-op.
 */
#include "engine/AssetBundle.h"

#include <algorithm>

namespace qel::engine {

namespace {
std::vector<std::shared_ptr<AssetBundle>>& Loaded() {
    static std::vector<std::shared_ptr<AssetBundle>> loaded;
    return loaded;
}
}  // namespace

void AssetBundle::RegisterLoaded(const std::shared_ptr<AssetBundle>& bundle) {
    bundle->_loaded = true;
    Loaded().push_back(bundle);
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    if (!_loaded) return;
    _loaded = false;
    OnUnload(unloadAllLoadedObjects);
    auto& loaded = Loaded();
    loaded.erase(std::remove_if(loaded.begin(), loaded.end(), [this](const auto& b) { return b.get() == this; }),
                 loaded.end());
}

void AssetBundle::UnloadAllAssetBundles(bool unloadAllObjects) {
    // The copy also keeps each bundle alive while its own Unload erases the registry entry.
    auto bundles = Loaded();  // Unload edits the registry
    for (const auto& bundle : bundles) bundle->Unload(unloadAllObjects);
}

std::vector<std::shared_ptr<AssetBundle>> AssetBundle::GetAllLoadedAssetBundles() { return Loaded(); }

}  // namespace qel::engine
