#pragma once
// Runs a package from the project's own asset files instead of built
// bundles: it reads the version, hash and manifest files that the editor's
// simulated build wrote into its root, claims every bundle of the
// manifest as a simulated ("virtual") bundle, can pretend that bundles
// must be downloaded first at a given speed, and delays each bundle load
// by a random number of frames so that asynchronous paths get exercised.
// Its bundle result is a VirtualBundleResult: asset loads fail outside
// the editor, raw reads go to the bundle's first main asset file.
//
// Created by name (FileSystemParameters), parameters before OnCreate;
// owned by its package. Simulated downloads are remembered only as long
// as the file system lives. Main thread only.

#include "core/filesystem/IFileSystem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qel {

class DefaultEditorFileSystem : public IFileSystem, public std::enable_shared_from_this<DefaultEditorFileSystem> {
public:
    static constexpr const char* ClassName = "qel::DefaultEditorFileSystem";
    // The simulated frame delay is held to 0..MaxSimulateFrame, so a load always ends.
    static constexpr int32_t MaxSimulateFrame = 600;
    // A download speed below 1 byte per second is raised to this.
    static constexpr int32_t DefaultVirtualDownloadSpeed = 1024;

    DefaultEditorFileSystem();

    // --- IFileSystem state ---
    const std::string& PackageName() const override { return _packageName; }
    const std::string& FileRoot() const override { return _packageRoot; }
    int32_t FileCount() const override { return 0; }

    // --- IFileSystem operations (returned unstarted; timeouts and time suffixes are not used) ---
    std::shared_ptr<FSInitializeFileSystemOperation> InitializeFileSystemAsync() override;
    std::shared_ptr<FSLoadPackageManifestOperation> LoadPackageManifestAsync(const std::string& packageVersion,
                                                                             int32_t timeout) override;
    std::shared_ptr<FSRequestPackageVersionOperation> RequestPackageVersionAsync(bool appendTimeTicks,
                                                                                 int32_t timeout) override;
    // Nothing to clear: succeeds at once.
    std::shared_ptr<FSClearCacheFilesOperation> ClearCacheFilesAsync(
        const std::shared_ptr<const PackageManifest>& manifest, const ClearCacheFilesOptions& options) override;
    // A simulated download; both URLs become the bundle's name.
    std::shared_ptr<FSDownloadFileOperation> DownloadFileAsync(const PackageBundle& bundle,
                                                               const DownloadFileOptions& options) override;
    // Virtual bundles only; any other type gets a failed result.
    std::shared_ptr<FSLoadBundleOperation> LoadBundleFile(const PackageBundle& bundle) override;

    // --- IFileSystem life cycle ---
    void SetParameter(const std::string& name, const std::any& value) override;
    // An empty root throws std::invalid_argument (the package name stays set).
    void OnCreate(const std::string& packageName, const std::string& packageRoot) override;
    void OnDestroy() override {}

    // --- IFileSystem queries ---
    bool OwnsBundle(const PackageBundle& bundle) override;
    // Always, unless in virtual download mode: then once its simulated download finished.
    bool Exists(const PackageBundle& bundle) override;
    bool NeedDownload(const PackageBundle& bundle) override;
    bool NeedUnpack(const PackageBundle& bundle) override;
    bool NeedImport(const PackageBundle& bundle) override;
    // The bundle's first main asset file; empty (nothing read) without main assets.
    std::string GetBundleFilePath(const PackageBundle& bundle) override;
    // Nothing, with an error logged, when the file cannot be read.
    std::vector<uint8_t> ReadBundleFileData(const PackageBundle& bundle) override;
    std::string ReadBundleFileText(const PackageBundle& bundle) override;

    // --- Settings (parameters) ---
    bool VirtualWebGLMode() const { return _virtualWebGLMode; }  // refuses synchronous bundle loads
    void SetVirtualWebGLMode(bool value) { _virtualWebGLMode = value; }
    bool VirtualDownloadMode() const { return _virtualDownloadMode; }
    void SetVirtualDownloadMode(bool value) { _virtualDownloadMode = value; }
    int32_t VirtualDownloadSpeed() const { return _virtualDownloadSpeed; }  // bytes per second
    void SetVirtualDownloadSpeed(int32_t value);                            // below 1 -> the default
    int32_t AsyncSimulateMinFrame() const { return _asyncSimulateMinFrame; }
    void SetAsyncSimulateMinFrame(int32_t value);  // held to 0..MaxSimulateFrame
    int32_t AsyncSimulateMaxFrame() const { return _asyncSimulateMaxFrame; }
    void SetAsyncSimulateMaxFrame(int32_t value);  // held to 0..MaxSimulateFrame

    // --- Simulation ---
    // Marks the bundle downloaded; a second record changes nothing.
    void RecordDownloadFile(const PackageBundle& bundle);
    // A minimum above the maximum is first lowered to it (the setting
    // itself changes); then a uniform draw, both bounds included.
    int32_t GetAsyncSimulateFrame();

    // --- Paths (empty, logged, for a name that would leave the root) ---
    std::string GetEditorPackageVersionFilePath() const;
    std::string GetEditorPackageHashFilePath(const std::string& packageVersion) const;
    std::string GetEditorPackageManifestFilePath(const std::string& packageVersion) const;

private:
    std::string RootFilePath(const std::string& fileName) const;

    std::unordered_map<std::string, std::string> _records;  // FileHash -> bundle name, by finished downloads
    std::string _packageRoot;                               // written by OnCreate
    std::string _packageName;                               // written by OnCreate
    bool _virtualWebGLMode = false;
    bool _virtualDownloadMode = false;
    int32_t _virtualDownloadSpeed = DefaultVirtualDownloadSpeed;
    int32_t _asyncSimulateMinFrame = 1;
    int32_t _asyncSimulateMaxFrame = 1;
};

}  // namespace qel
