#pragma once
// A simulated build folder as the editor's simulated build writes it (the
// version file, and that version's hash and binary manifest of virtual
// bundles) beside a project folder holding the asset files the manifest
// lists, and the editor-simulation file system created by class name over
// it as a package creates it. Operations run as a bundle loader runs them:
// started, then updated one call at a time.

#include "core/filesystem/FileSystemParameters.h"
#include "core/filesystem/FileSystemParametersDefine.h"
#include "core/manifest/PackageManifest.h"
#include "core/utility/HashUtility.h"
#include "core/utility/QelAssetSettingsData.h"
#include "filesystems/DefaultFileSystems.h"
#include "filesystems/editor/DefaultEditorFileSystem.h"
#include "tests/core/manifest/ManifestFixtures.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WebWait.h"

#include <gtest/gtest.h>

#include <any>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qel::test {

class EditorFixture : public EngineFixture {
public:
    void SetUp() override {
        EngineFixture::SetUp();
        QelAssets::Initialize();
        RegisterDefaultFileSystems();
        engine::Time::SetManual(true);
        engine::Time::SetManualFrameSeconds(0.1);
        engine::Player::RunFrame();  // the first frame has no time: every update after it has 0.1 s
    }

    std::string SimulationRoot() const { return _dir.File("sim"); }
    std::string ProjectFile(const std::string& name) const { return _dir.File("project/Assets/" + name); }

    std::shared_ptr<DefaultEditorFileSystem> Create(
        const std::vector<std::pair<std::string, std::any>>& parameters = {}) {
        auto p = FileSystemParameters::CreateDefaultEditorFileSystemParameters(SimulationRoot());
        for (const auto& [name, value] : parameters) p.AddParameter(name, value);
        return std::dynamic_pointer_cast<DefaultEditorFileSystem>(p.CreateFileSystem("pkg"));
    }

    // Manifest "pkg" v1 of virtual bundles: "core.bundle" (2048 bytes) with
    // the project file Assets/core.txt as its main asset, and "empty.bundle"
    // with no asset. Writes core.txt, the version file ("v1" unless given),
    // the hash and the binary manifest.
    std::shared_ptr<const PackageManifest> WriteSimulatedBuild(const std::string& versionText = "v1") {
        WriteText(ProjectFile("core.txt"), "core text");
        auto core = Bundle("core.bundle", std::string(32, 'a'));
        core.FileSize = 2048;
        auto empty = Bundle("empty.bundle", std::string(32, 'b'));
        empty.FileSize = 0;
        auto draft = Draft({Asset(ProjectFile("core.txt"), 0)}, {std::move(core), std::move(empty)});
        draft->PackageName = "pkg";
        draft->PackageVersion = "v1";
        draft->BuildBundleType = EBuildBundleType::VirtualBundle;
        _manifestBytes = Encode(*draft);
        WriteText(SimulationRoot() + "/" + QelAssetSettingsData::GetPackageVersionFileName("pkg"), versionText);
        WriteText(SimulationRoot() + "/" + QelAssetSettingsData::GetPackageHashFileName("pkg", "v1"),
                  HashUtility::BytesMD5(_manifestBytes));
        WriteBytes(SimulationRoot() + "/" + QelAssetSettingsData::GetManifestBinaryFileName("pkg", "v1"),
                   _manifestBytes);
        _manifest = Build(*draft);
        return _manifest;
    }
    const PackageBundle& CoreBundle() const { return _manifest->BundleList[0]; }
    const PackageBundle& EmptyBundle() const { return _manifest->BundleList[1]; }

    static void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // One engine frame, then one scheduler pass.
    static void Frame() {
        engine::Player::RunFrame();
        QelAssets::Update();
    }
    // One engine frame, then one update of the operation; true once it is done.
    template <typename Op>
    static bool Step(const std::shared_ptr<Op>& op) {
        engine::Player::RunFrame();
        op->UpdateOperation();
        return op->IsDone();
    }
    // The number of updates until done (0: done when started), or -1 past the limit.
    template <typename Op>
    static int UpdatesUntilDone(const std::shared_ptr<Op>& op, int limit = 10000) {
        op->StartOperation();
        if (op->IsDone()) return 0;
        for (int updates = 1; updates <= limit; ++updates)
            if (Step(op)) return updates;
        return -1;
    }

protected:
    TempDir _dir;
    std::vector<uint8_t> _manifestBytes;
    std::shared_ptr<const PackageManifest> _manifest;
};

}  // namespace qel::test
