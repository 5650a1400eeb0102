// A package on the editor-simulation file system, reached through a custom
// play mode by class name, from start-up to a bundle load: asset loads of
// a virtual bundle fail in the player, raw reads go to the project file.

#include "core/package/DestroyOperation.h"
#include "core/package/InitializationOperation.h"
#include "core/package/PlayModeParameters.h"
#include "core/package/RequestPackageVersionOperation.h"
#include "core/package/ResourcePackage.h"
#include "core/package/UpdatePackageManifestOperation.h"
#include "core/resource/AssetHandle.h"
#include "core/resource/RawFileHandle.h"
#include "tests/filesystems/editor/EditorFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace qel::test {
namespace {

class EditorPlayModeTest : public EditorFixture {
protected:
    // The ASSERT macros need a void function and leave only that function when they fail. Callers
    // therefore wrap Finish in ASSERT_NO_FATAL_FAILURE, or the test would carry on with a failed
    // step.
    template <typename Op>
    static void Finish(const std::shared_ptr<Op>& op, const char* what) {
        // Frame runs the engine and then the scheduler, so operations advance as they do for a
        // package. Step, used in the file system tests, updates one operation directly.
        ASSERT_TRUE(WaitUntil([&] { return op->IsDone(); }, [] { Frame(); })) << what << " ends";
        ASSERT_EQ(op->Status(), EOperationStatus::Succeeded) << what << ": " << op->Error();
    }
};

// Each step needs the one before it: start-up, version, the manifest of that version, then loads.
// The version is passed on from the request's result, not written out a second time.
TEST_F(EditorPlayModeTest, CustomPlayModeRunsThePackageFromTheSimulatedBuild) {
    WriteSimulatedBuild();
    CustomPlayModeParameters parameters;
    parameters.FileSystemParameterList.push_back(
        FileSystemParameters::CreateDefaultEditorFileSystemParameters(SimulationRoot()));
    auto package = QelAssets::CreatePackage("pkg");

    ASSERT_NO_FATAL_FAILURE(Finish(package->InitializeAsync(parameters), "the start-up"));
    const auto version = package->RequestPackageVersionAsync();
    ASSERT_NO_FATAL_FAILURE(Finish(version, "the version request"));
    EXPECT_EQ(version->PackageVersion(), "v1");
    ASSERT_NO_FATAL_FAILURE(Finish(package->UpdatePackageManifestAsync(version->PackageVersion()), "the manifest"));

    // The fixture lists the asset under its full path in the temporary project folder, so this one
    // string is both the location to load and the file path expected back.
    const std::string location = ProjectFile("core.txt");
    const auto asset = package->LoadAssetAsync(location);
    ASSERT_TRUE(WaitUntil([&] { return asset->IsDone(); }, [] { Frame(); }));
    EXPECT_EQ(asset->Status(), EOperationStatus::Failed) << "a virtual bundle has no engine assets in a player";
    // Looks for the text anywhere in LastError, which leaves room for other words around it.
    EXPECT_NE(asset->LastError().find("VirtualBundleLoadAssetOperation only support native editor platform !"),
              std::string::npos)
        << asset->LastError();
    asset->Release();

    // Uses the same location after the failed asset load, which shows that the failure harms
    // neither the package nor the bundle for later loads.
    const auto raw = package->LoadRawFileAsync(location);
    ASSERT_TRUE(WaitUntil([&] { return raw->IsDone(); }, [] { Frame(); }));
    ASSERT_EQ(raw->Status(), EOperationStatus::Succeeded) << raw->LastError();
    EXPECT_EQ(raw->GetRawFilePath(), location) << "the bundle's first main asset is its file";
    EXPECT_EQ(raw->GetRawFileText(), "core text");
    const auto data = raw->GetRawFileData();
    EXPECT_EQ(std::string(data.begin(), data.end()), "core text");
    raw->Release();

    const auto destroy = package->DestroyAsync();
    // EXPECT rather than ASSERT, so that the package is still removed if its destruction does not
    // end.
    EXPECT_TRUE(WaitUntil([&] { return destroy->IsDone(); }, [] { Frame(); }));
    QelAssets::RemovePackage(package);
}

}  // namespace
}  // namespace qel::test
