#pragma once
// Shared set-up of the package tests: a clean engine with QelAssets
// initialised, the package test file system registered by class name over
// one shared setup, and real bundle files with their manifest (the
// resource tests' standard content) under version "v1". Frame() runs one
// engine frame, which drives the scheduler through the driver.

#include "core/entry/QelAssets.h"
#include "core/package/DestroyOperation.h"
#include "core/package/InitializationOperation.h"
#include "core/package/PlayModeParameters.h"
#include "core/package/ResourcePackage.h"
#include "core/package/UpdatePackageManifestOperation.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/runtime/Player.h"
#include "engine/threads/ThreadPool.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/PackageTestFileSystem.h"
#include "tests/support/ResourceTestPackage.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qel::test {

class ResourcePackageTestBase : public EngineFixture {
protected:
    // The manifests' package name.
    static constexpr const char* Name = "DefaultPackage";

    void SetUp() override {
        EngineFixture::SetUp();
        PackageTestFileSystem::Register();
        QelAssets::Initialize();
        _setup = std::make_shared<PackageTestSetup>();
        _setup->Root = _dir.Str();
    }
    void TearDown() override {
        // The setup lists its file systems and each holds the setup: break that cycle.
        _setup->Instances.clear();
        _content.clear();
        engine::AssetBundle::UnloadAllAssetBundles(true);
        EngineFixture::TearDown();
    }

    // base.bundle (0) <- mid.bundle (1) <- top.bundle (2): each depends on the one before.
    // Hero: in top, needs base and mid. Sword: in base, with sub-objects. Lobby: a scene in base.
    static std::vector<TestBundle> Standard() {
        TestAsset sword{"Assets/Sword.prefab"};
        sword.SubObjects = {{"Blade", engine::TypeOf<engine::GameObject>()->FullName()}};
        TestAsset hero{"Assets/Hero.prefab"};
        hero.Depends = {0, 1};
        return {
            {"base.bundle", {}, {sword, {"Assets/Note.txt", "Text"}}, {"Scenes/Lobby.level"}},
            {"mid.bundle", {0}, {{"Assets/Mid.prefab"}}, {}},
            {"top.bundle", {1}, {hero}, {}},
        };
    }

    // Writes the bundle files and keeps their manifest as `version` (a new manifest object each call).
    std::shared_ptr<const PackageManifest> WriteContent(const std::string& version = "v1",
                                                        const std::vector<TestBundle>& bundles = Standard()) {
        _content.push_back(std::make_unique<ResourceTestPackage>(_dir.Str(), bundles));
        _setup->Manifests[version] = _content.back()->Manifest;
        return _content.back()->Manifest;
    }

    OfflinePlayModeParameters Offline() const {
        OfflinePlayModeParameters parameters;
        parameters.BuiltinFileSystemParameters = PackageTestFileSystem::Parameters(_setup);
        return parameters;
    }

    static void Frame() {
        engine::ThreadPool::WaitForIdle();  // bundle reads queued last frame are in
        engine::Player::RunFrame();
    }
    static void Frames(int count) {
        for (int i = 0; i < count; ++i) Frame();
    }
    template <typename TOperation>
    static void RunUntilDone(const std::shared_ptr<TOperation>& operation, int maxFrames = 50) {
        for (int i = 0; i < maxFrames && !operation->IsDone(); ++i) Frame();
        ASSERT_TRUE(operation->IsDone()) << "the operation ends within " << maxFrames << " frames";
    }

    // A registered package, initialised offline over the setup, with "v1" active.
    std::shared_ptr<ResourcePackage> ReadyPackage() {
        if (!_setup->Manifests.contains("v1")) WriteContent();
        auto package = QelAssets::CreatePackage(Name);
        auto init = package->InitializeAsync(Offline());
        RunUntilDone(init);
        EXPECT_EQ(init->Status(), EOperationStatus::Succeeded) << init->Error();
        auto update = package->UpdatePackageManifestAsync("v1");
        RunUntilDone(update);
        EXPECT_EQ(update->Status(), EOperationStatus::Succeeded) << update->Error();
        return package;
    }

    TempDir _dir;
    std::shared_ptr<PackageTestSetup> _setup;
    std::vector<std::unique_ptr<ResourceTestPackage>> _content;
};

}  // namespace qel::test
