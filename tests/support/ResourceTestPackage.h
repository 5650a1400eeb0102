/*
 * Turns a list of bundle descriptions into container files and a matching manifest, then connects
 * both to a resource manager. A bundle's position in the list is its ID, and the dependency lists
 * of bundles and assets refer to that number. The constructor fills the assets first, then the
 * bundles along with their files, and initialises the manifest before the file system, query and
 * manager are built on it. Tests look assets up through Info and move loading forward with Frame.
 */
#pragma once
// A package for resource tests and benchmarks: real bundle container files
// written into a folder, the manifest that lists them (built through the
// readers' building steps), the test file system that serves them and an
// initialised resource manager. Assets default to scene-object templates
// (GameObject, registered as an object kind here). Frame() runs one
// engine frame and one scheduler pass. Main thread only.

#include "core/manifest/AssetInfo.h"
#include "core/manifest/PackageManifest.h"
#include "core/operations/OperationSystem.h"
#include "core/resource/InitializeParameters.h"
#include "core/resource/PackageResourceManager.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleContainerWriter.h"
#include "engine/runtime/Object.h"
#include "engine/runtime/Player.h"
#include "engine/runtime/Type.h"
#include "engine/threads/ThreadPool.h"
#include "tests/support/BundleTestFileSystem.h"

#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qel::test {

// One asset of a bundle. Path is its manifest path and also the name of its object in the
// container, so a lookup by path finds the object.
struct TestAsset {
    TestAsset(std::string path, std::string type = engine::TypeOf<engine::GameObject>()->FullName())
        : Path(std::move(path)), Type(std::move(type)) {}

    std::string Path;
    std::string Type;
    std::vector<std::pair<std::string, std::string>> SubObjects;  // name, type
    std::vector<int32_t> Depends;                                 // bundle IDs
};

// One bundle to build. Name serves as the bundle name in the manifest and as the file name in the
// package folder.
struct TestBundle {
    TestBundle(std::string name, std::vector<int32_t> depends, std::vector<TestAsset> assets,
               std::vector<std::string> scenes = {})
        : Name(std::move(name)), Depends(std::move(depends)), Assets(std::move(assets)), Scenes(std::move(scenes)) {}

    std::string Name;
    std::vector<int32_t> Depends;  // bundle IDs
    std::vector<TestAsset> Assets;
    std::vector<std::string> Scenes;  // scene paths; each is also a manifest asset
    bool WriteFile = true;            // false: the file is missing
    int64_t FileSize = 1000;
};

// Adds no members of its own; a test sets the fields inherited from InitializeParameters.
struct TestParameters : InitializeParameters {};

class ResourceTestPackage {
public:
    ResourceTestPackage(const std::string& folder, const std::vector<TestBundle>& bundles,
                        const TestParameters& parameters = {},
                        EBuildBundleType bundleType = EBuildBundleType::AssetBundle) {
        engine::AssetBundle::RegisterObjectKind<engine::GameObject>();
        OperationSystem::Initialize();
        auto manifest = std::make_shared<PackageManifest>();
        manifest->FileVersion = "2025.9.30";
        manifest->BuildBundleType = bundleType;
        manifest->PackageName = "DefaultPackage";
        manifest->PackageVersion = "v1";
        // The asset list is prepared with its full size before anything is filled in, and scenes
        // count as assets. A bundle with two assets and one scene plus a bundle with one asset
        // gives 4.
        size_t assetCount = 0;
        for (const auto& b : bundles) assetCount += b.Assets.size() + b.Scenes.size();
        manifest->PrepareAssetList(assetCount);
        for (size_t id = 0; id < bundles.size(); ++id) {
            for (const auto& a : bundles[id].Assets) {
                PackageAsset asset;
                asset.AssetPath = a.Path;
                asset.BundleID = static_cast<int32_t>(id);
                asset.DependBundleIDs = a.Depends;
                manifest->FillAsset(std::move(asset), false);
            }
            for (const auto& scene : bundles[id].Scenes) {
                PackageAsset asset;
                asset.AssetPath = scene;
                asset.BundleID = static_cast<int32_t>(id);
                manifest->FillAsset(std::move(asset), false);
            }
        }
        manifest->PrepareBundleList(bundles.size());
        for (size_t id = 0; id < bundles.size(); ++id) {
            const auto& b = bundles[id];
            PackageBundle bundle;
            bundle.BundleName = b.Name;
            // The hash comes from the ID and not from the content, so it is unique within the
            // package and the same on each run: bundle 0 gets 31 zeros and a 1, bundle 9 ends in
            // 0a.
            bundle.FileHash = fmt::format("{:032x}", id + 1);
            // This is the size the manifest declares; it is not measured from the file written
            // below.
            bundle.FileSize = b.FileSize;
            bundle.DependBundleIDs = b.Depends;
            manifest->FillBundle(std::move(bundle));
            // The manifest entry is already filled in at this point, so a skipped file gives a
            // bundle that is listed but absent from disk.
            if (!b.WriteFile) continue;
            // A raw bundle gets a container with no objects or scenes, even though the manifest
            // still lists its assets.
            if (bundleType == EBuildBundleType::RawBundle) {
                engine::BundleContainerWriter().WriteToFile(folder + "/" + b.Name);
                continue;
            }
            engine::BundleContainerWriter writer;
            for (const auto& a : b.Assets) {
                // The returned index ties the sub-objects to the asset just added.
                const size_t index = writer.AddObject(a.Path, a.Type, a.Path);
                for (const auto& [name, type] : a.SubObjects) writer.AddSubObject(index, name, type, name);
            }
            for (const auto& scene : b.Scenes) writer.AddScene(scene);
            writer.WriteToFile(folder + "/" + b.Name);
        }
        manifest->Initialize();
        Manifest = manifest;
        FileSystem = std::make_shared<BundleTestFileSystem>(folder);
        Query = std::make_shared<TestBundleQuery>(FileSystem, Manifest);
        Manager = std::make_shared<PackageResourceManager>("DefaultPackage");
        Manager->Initialize(parameters, Query);
    }

    std::shared_ptr<AssetInfo> Info(const std::string& path, const engine::Type* type = nullptr,
                                    AssetInfo::ELoadMethod method = AssetInfo::ELoadMethod::LoadAsset) const {
        // The load method is set after the lookup, so one path can be requested as different kinds
        // of load.
        auto info = Manifest->ConvertLocationToAssetInfo(path, type);
        info->LoadMethod = method;
        return info;
    }

    // The order matters: pending reads finish first, then the engine frame runs, and the scheduler
    // pass comes last, so operations see what that frame brought about.
    static void Frame() {
        engine::ThreadPool::WaitForIdle();  // bundle reads queued last frame are in, as frame counts assume
        engine::Player::RunFrame();
        OperationSystem::Update();
    }
    static void Frames(int count) {
        for (int i = 0; i < count; ++i) Frame();
    }

    std::shared_ptr<const PackageManifest> Manifest;
    std::shared_ptr<BundleTestFileSystem> FileSystem;
    std::shared_ptr<TestBundleQuery> Query;
    std::shared_ptr<PackageResourceManager> Manager;
};

}  // namespace qel::test
