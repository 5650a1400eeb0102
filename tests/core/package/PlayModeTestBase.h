#pragma once
// Shared by the play-mode and package-operation tests: the fixture file
// system registered by class name, a play mode initialised through it, and
// a small manifest built through the readers' building steps.
//
// The manifest (bundle ID: name, tags; its main assets and their depends):
//   0 base.bundle   untagged
//   1 hero.bundle   [hero]          Assets/Hero.prefab -> 0, Assets/HeroCape.prefab -> 2
//   2 sword.bundle  [weapon]        Assets/Sword.prefab -> 0
//   3 level.bundle  [level, hero]   Assets/Level.prefab -> 4, 0
//   4 misc.bundle   untagged

#include "core/operations/OperationSystem.h"
#include "core/package/InitializationOperation.h"
#include "core/package/PlayModeImpl.h"
#include "tests/core/manifest/ManifestFixtures.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/PackageTestFileSystem.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qel::test {

inline std::shared_ptr<const PackageManifest> PlayModeTestManifest(const std::string& version = "v1") {
    auto hash = [](int id) { return fmt::format("{:032x}", id + 1); };
    auto draft = Draft(
        {
            Asset("Assets/Hero.prefab", 1, {}, {}, {}, {0}),
            Asset("Assets/HeroCape.prefab", 1, {}, {}, {}, {2}),
            Asset("Assets/Sword.prefab", 2, {}, {}, {}, {0}),
            Asset("Assets/Level.prefab", 3, {}, {}, {}, {4, 0}),
        },
        {
            Bundle("base.bundle", hash(0)),
            Bundle("hero.bundle", hash(1), {0}, {"hero"}),
            Bundle("sword.bundle", hash(2), {}, {"weapon"}),
            Bundle("level.bundle", hash(3), {0}, {"level", "hero"}),
            Bundle("misc.bundle", hash(4)),
        });
    draft->PackageVersion = version;
    return Build(*draft);
}

inline std::vector<std::string> Names(const std::vector<BundleInfo>& infos) {
    std::vector<std::string> names;
    for (const auto& info : infos) names.push_back(info.Bundle().BundleName);
    return names;
}

class PlayModeTestBase : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        PackageTestFileSystem::Register();
        OperationSystem::Initialize();
        _impl = std::make_shared<PlayModeImpl>("DefaultPackage", EPlayMode::CustomPlayMode);
    }
    void TearDown() override {
        _impl.reset();
        // A setup holds its file systems and they hold it: break the cycle.
        for (const auto& setup : _setups) setup->Instances.clear();
        EngineFixture::TearDown();
        FileSystemParameters::UnregisterFileSystemClass(PackageTestFileSystem::ClassName);
    }

    std::shared_ptr<PackageTestSetup> NewSetup() { return _setups.emplace_back(std::make_shared<PackageTestSetup>()); }

    // Starts the operation under the package and runs scheduler updates until it is done.
    template <typename T>
    static std::shared_ptr<T> Run(std::shared_ptr<T> operation, int maxUpdates = 50) {
        OperationSystem::StartOperation("DefaultPackage", operation);
        for (int i = 0; i < maxUpdates && !operation->IsDone(); ++i) OperationSystem::Update();
        return operation;
    }

    // Initialises the play mode with one fixture file system per setup, in order.
    void Initialize(const std::vector<std::shared_ptr<PackageTestSetup>>& setups) {
        std::vector<std::optional<FileSystemParameters>> list;
        for (const auto& setup : setups) list.emplace_back(PackageTestFileSystem::Parameters(setup));
        const auto op = Run(_impl->InitializeAsync(list));
        ASSERT_EQ(op->Status(), EOperationStatus::Succeeded) << op->Error();
        ASSERT_EQ(_impl->FileSystems().size(), setups.size());
    }

    std::shared_ptr<PlayModeImpl> _impl;
    std::vector<std::shared_ptr<PackageTestSetup>> _setups;
};

}  // namespace qel::test
