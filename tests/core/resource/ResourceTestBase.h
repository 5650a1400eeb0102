#pragma once
// Shared set-up of the resource tests: a clean engine, a temporary folder
// and the standard package (below), built on demand.

#include "core/resource/LoadBundleFileOperation.h"
#include "core/resource/ProviderOperation.h"
#include "engine/bundle/AssetBundle.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/ResourceTestPackage.h"
#include "tests/support/TempDir.h"

#include <memory>
#include <vector>

namespace qel::test {

class ResourceTestBase : public EngineFixture {
protected:
    void TearDown() override {
        _package.reset();
        engine::AssetBundle::UnloadAllAssetBundles(true);
        EngineFixture::TearDown();
    }

    // base.bundle (0) <- mid.bundle (1) <- top.bundle (2): each depends on the one before.
    // hero: in top, needs mid and base. sword: in base, with two sub-objects. lobby: a scene in base.
    static std::vector<TestBundle> Standard() {
        TestAsset sword{"Assets/Sword.prefab"};
        sword.SubObjects = {{"Blade", "Mesh"},
                            {"Blade", engine::TypeOf<engine::GameObject>()->FullName()},
                            {"Hilt", engine::TypeOf<engine::GameObject>()->FullName()}};
        TestAsset note{"Assets/Note.txt", "Text"};
        TestAsset hero{"Assets/Hero.prefab"};
        hero.Depends = {0, 1};  // base before mid: one unload pass cannot free both
        return {
            {"base.bundle", {}, {sword, note}, {"Scenes/Lobby.level"}},
            {"mid.bundle", {0}, {{"Assets/Mid.prefab"}}, {}},
            {"top.bundle", {1}, {hero}, {}},
        };
    }

    ResourceTestPackage& Make(std::vector<TestBundle> bundles = Standard(), const TestParameters& parameters = {}) {
        _package = std::make_unique<ResourceTestPackage>(_dir.Str(), bundles, parameters);
        return *_package;
    }
    PackageResourceManager& Manager() { return *_package->Manager; }
    static void Frame() { ResourceTestPackage::Frame(); }
    static void Frames(int count) { ResourceTestPackage::Frames(count); }

    TempDir _dir;
    std::unique_ptr<ResourceTestPackage> _package;
};

}  // namespace qel::test
