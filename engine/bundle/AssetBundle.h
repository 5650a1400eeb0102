#pragma once
// A loaded bundle container (format in BundleContainer.h) and the engine
// calls around it: load from a path (CRC check, offset), from bytes in
// memory or from a stream, synchronously or asynchronously; load assets,
// assets with their sub-objects and all assets, each of any type or of
// one; unload one bundle or all, with or without the objects loaded from
// them.
//
// The engine keeps every loaded bundle in a registry until it is unloaded,
// so the registry and the caller share it. A container that is truncated,
// corrupted or fails its CRC is refused: the load gives null and writes an
// error to the engine log. Objects loaded from a bundle are shared with
// the caller; loading the same object again gives the same instance while
// it lives. Main thread only, except that an asynchronous load from a file
// reads and checks the container on the thread pool; the bundle itself is
// made and registered on the main thread when the request finishes.

#include "engine/bundle/AssetBundleCreateRequest.h"
#include "engine/bundle/AssetBundleRequest.h"
#include "engine/bundle/BundleContainer.h"
#include "engine/runtime/Object.h"

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qel::engine {

class AssetBundle : public Object {
    QEL_ENGINE_OBJECT_TYPE(AssetBundle, Object)

    using ObjectFactory =
        std::function<std::shared_ptr<Object>(const std::string& name, std::span<const uint8_t> payload)>;

    // --- Loading bundles ---
    // crc 0 skips the expected-CRC check (the container's own CRC is always checked).
    static std::shared_ptr<AssetBundle> LoadFromFile(const std::string& path, uint32_t crc = 0, uint64_t offset = 0);
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& path, uint32_t crc = 0,
                                                                       uint64_t offset = 0);
    static std::shared_ptr<AssetBundle> LoadFromMemory(std::vector<uint8_t> bytes, uint32_t crc = 0);
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromMemoryAsync(std::vector<uint8_t> bytes, uint32_t crc = 0);
    // Reads one container from the stream's current position. The caller
    // keeps the stream; the bundle holds it until unloaded.
    static std::shared_ptr<AssetBundle> LoadFromStream(std::shared_ptr<std::istream> stream, uint32_t crc = 0);
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromStreamAsync(std::shared_ptr<std::istream> stream,
                                                                         uint32_t crc = 0);

    // --- Registry ---
    // Unloads every loaded bundle; with unloadAllObjects the objects loaded
    // from them are destroyed too.
    static void UnloadAllAssetBundles(bool unloadAllObjects);
    static std::vector<std::shared_ptr<AssetBundle>> GetAllLoadedAssetBundles();

    // --- Test seam ---
    // Loads FROM FILE of this exact path are refused as if the file could not
    // be opened (memory and stream loads are not affected), so tests reach
    // the paths where the engine refuses an intact file. Cleared by
    // Lifecycle::ResetForTests. Main thread only.
    static void RefuseFileLoadsForTests(const std::string& path);
    static void ClearRefusedFileLoadsForTests();

    // --- Object kinds ---
    // Objects whose stored type text equals the kind's full name are made by
    // its factory; any other type gives an AssetObject.
    static void RegisterObjectKind(const Type* type, ObjectFactory factory);
    static void ClearObjectKinds();  // tests: every kind gone, as before the host registered them
    template <typename T>
    static void RegisterObjectKind() {
        RegisterObjectKind(TypeOf<T>(), [](const std::string& name, std::span<const uint8_t> payload) {
            return std::make_shared<T>(name, payload);
        });
    }

    // --- Contents ---
    bool IsLoaded() const { return _loaded; }
    uint32_t Crc() const { return _container.Crc(); }
    bool Contains(const std::string& name) const;
    std::vector<std::string> GetAllAssetNames() const;
    std::vector<std::string> GetAllScenePaths() const;
    bool IsStreamedSceneAssetBundle() const { return !_container.ScenePaths().empty(); }

    // --- Loading assets ---
    // type null means any type; a type matches its own kind and kinds derived from it.
    std::shared_ptr<Object> LoadAsset(const std::string& name, const Type* type = nullptr);
    std::shared_ptr<AssetBundleRequest> LoadAssetAsync(const std::string& name, const Type* type = nullptr);
    // The asset followed by its sub-objects, those of the type only when one is given.
    std::vector<std::shared_ptr<Object>> LoadAssetWithSubAssets(const std::string& name, const Type* type = nullptr);
    std::shared_ptr<AssetBundleRequest> LoadAssetWithSubAssetsAsync(const std::string& name,
                                                                    const Type* type = nullptr);
    std::vector<std::shared_ptr<Object>> LoadAllAssets(const Type* type = nullptr);
    std::shared_ptr<AssetBundleRequest> LoadAllAssetsAsync(const Type* type = nullptr);

    // --- Unloading ---
    void Unload(bool unloadAllLoadedObjects);

    // Made by the Load calls only.
    AssetBundle(std::string name, BundleContainer container, std::shared_ptr<std::istream> stream);

protected:
    static void RegisterLoaded(const std::shared_ptr<AssetBundle>& bundle);
    virtual void OnUnload(bool /*unloadAllLoadedObjects*/) {}

private:
    // A container file read and checked off the main thread, not yet a bundle.
    struct ContainerRead {
        std::optional<BundleContainer> Container;  // empty when refused
        std::string Name;                          // the bundle's name: the file name
        std::string Source;                        // what a refusal names
        std::string Error;                         // why it was refused
    };
    // Any thread: touches only the file and the result.
    static ContainerRead ReadContainerFile(const std::string& path, uint32_t crc, uint64_t offset);
    static bool IsFileLoadRefused(const std::string& path);  // main thread: the test seam above
    static ContainerRead RefusedRead(const std::string& path);
    // Main thread: logs a refusal, or makes and registers the bundle.
    static std::shared_ptr<AssetBundle> Adopt(ContainerRead read);
    static std::shared_ptr<AssetBundle> Open(const std::string& name, std::vector<uint8_t> bytes, uint32_t crc,
                                             std::shared_ptr<std::istream> stream);
    bool Matches(const BundleContainerEntry& entry, const Type* type) const;
    std::shared_ptr<Object> Materialise(const BundleContainerEntry& entry, std::weak_ptr<Object>& slot);

    BundleContainer _container;
    std::shared_ptr<std::istream> _stream;                        // kept open while loaded, as the caller expects
    std::vector<std::weak_ptr<Object>> _objects;                  // per object: the live instance, if any
    std::vector<std::vector<std::weak_ptr<Object>>> _subObjects;  // per object, per sub-object
    bool _loaded = false;                                         // set by RegisterLoaded, cleared by Unload
};

}  // namespace qel::engine
