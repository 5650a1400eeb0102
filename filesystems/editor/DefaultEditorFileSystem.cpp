/*
 * Simulates a bundle file system on top of the project's source assets: a bundle's path and
 * content are those of its first main asset, and a download merely leaves an entry in _records.
 * Exists and NeedDownload answer from that table when virtual download mode is on. OnCreate has to
 * run before the version, hash and manifest paths are asked for, as they are joined under the root
 * it stores. Most factory methods hand shared_from_this() to their operation, so the object must
 * be owned by a std::shared_ptr.
 */
#include "filesystems/editor/DefaultEditorFileSystem.h"

#include "core/filesystem/FSClearCacheFilesCompleteOperation.h"
#include "core/filesystem/FSLoadBundleCompleteOperation.h"
#include "core/filesystem/FileSystemParameters.h"
#include "core/filesystem/FileSystemParametersDefine.h"
#include "core/manifest/PackageAsset.h"
#include "core/manifest/PackageBundle.h"
#include "core/utility/FileUtility.h"
#include "core/utility/PathUtility.h"
#include "core/utility/QelAssetSettingsData.h"
#include "core/utility/QelLogger.h"
#include "core/utility/StringUtility.h"
#include "engine/runtime/Time.h"
#include "filesystems/editor/DownloadVirtualBundleOperation.h"
#include "filesystems/editor/EditorFSInitializeOperation.h"
#include "filesystems/editor/EditorFSLoadBundleOperation.h"
#include "filesystems/editor/EditorFSLoadPackageManifestOperation.h"
#include "filesystems/editor/EditorFSRequestPackageVersionOperation.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace qel {

using Define = FileSystemParametersDefine;

namespace {

// Space reserved up front to avoid regrowth while downloads are recorded; it is a starting size,
// not a limit.
constexpr size_t RecordCapacity = 10000;

// The bundle's first main asset, or null.
const PackageAsset* FirstMainAsset(const PackageBundle& bundle) {
    // A bundle without main assets is a normal case here: callers turn the null into an empty path
    // or empty content.
    const auto& assets = bundle.IncludeMainAssets();
    return assets.empty() ? nullptr : assets.front();
}

}  // namespace

DefaultEditorFileSystem::DefaultEditorFileSystem() { _records.reserve(RecordCapacity); }

// Operations

std::shared_ptr<FSInitializeFileSystemOperation> DefaultEditorFileSystem::InitializeFileSystemAsync() {
    return std::make_shared<EditorFSInitializeOperation>();
}

// The unnamed integer argument is ignored; the operation gets just the file system and the
// version.
std::shared_ptr<FSLoadPackageManifestOperation> DefaultEditorFileSystem::LoadPackageManifestAsync(
    const std::string& packageVersion, int32_t) {
    return std::make_shared<EditorFSLoadPackageManifestOperation>(shared_from_this(), packageVersion);
}

std::shared_ptr<FSRequestPackageVersionOperation> DefaultEditorFileSystem::RequestPackageVersionAsync(bool, int32_t) {
    return std::make_shared<EditorFSRequestPackageVersionOperation>(shared_from_this());
}

// Both arguments are ignored and _records is not touched, so bundles recorded as downloaded still
// count as present after a clear.
std::shared_ptr<FSClearCacheFilesOperation> DefaultEditorFileSystem::ClearCacheFilesAsync(
    const std::shared_ptr<const PackageManifest>&, const ClearCacheFilesOptions&) {
    return std::make_shared<FSClearCacheFilesCompleteOperation>();
}

std::shared_ptr<FSDownloadFileOperation> DefaultEditorFileSystem::DownloadFileAsync(
    const PackageBundle& bundle, const DownloadFileOptions& options) {
    DownloadFileOptions copy = options;
    // The bundle name takes the place of both URL arguments. This is done on a copy because the
    // caller's options are const.
    copy.SetURL(bundle.BundleName, bundle.BundleName);
    return std::make_shared<DownloadVirtualBundleOperation>(shared_from_this(), bundle, std::move(copy));
}

std::shared_ptr<FSLoadBundleOperation> DefaultEditorFileSystem::LoadBundleFile(const PackageBundle& bundle) {
    // Only virtual bundles can be loaded. Another type still returns an operation, built with the
    // error text, so the caller need not handle null or an exception; a type with value 2 gives
    // "DefaultEditorFileSystem not support load bundle type : 2".
    const auto type = bundle.BundleType();
    if (type == EBuildBundleType::VirtualBundle)
        return std::make_shared<EditorFSLoadBundleOperation>(shared_from_this(), bundle);
    return std::make_shared<FSLoadBundleCompleteOperation>(
        StringUtility::Format("{0} not support load bundle type : {1}", "DefaultEditorFileSystem",
                              std::to_string(static_cast<int32_t>(type))));
}

// Life cycle

void DefaultEditorFileSystem::SetParameter(const std::string& name, const std::any& value) {
    using P = FileSystemParameters;
    // The name picks both the setting and the conversion of the value. An unknown name changes
    // nothing and is only logged.
    if (name == Define::VIRTUAL_WEBGL_MODE) SetVirtualWebGLMode(P::ToBool(value));
    else if (name == Define::VIRTUAL_DOWNLOAD_MODE) SetVirtualDownloadMode(P::ToBool(value));
    else if (name == Define::VIRTUAL_DOWNLOAD_SPEED) SetVirtualDownloadSpeed(P::ToInt32(value));
    else if (name == Define::ASYNC_SIMULATE_MIN_FRAME) SetAsyncSimulateMinFrame(P::ToInt32(value));
    else if (name == Define::ASYNC_SIMULATE_MAX_FRAME) SetAsyncSimulateMaxFrame(P::ToInt32(value));
    else QelLogger::Warning("Invalid parameter : " + name);
}

void DefaultEditorFileSystem::OnCreate(const std::string& packageName, const std::string& packageRoot) {
    _packageName = packageName;
    // Thrown before the root is assigned, so _packageRoot keeps its earlier value, although the
    // package name is already set.
    if (packageRoot.empty()) throw std::invalid_argument("DefaultEditorFileSystem root directory is null or empty !");
    _packageRoot = packageRoot;
}

// Settings

void DefaultEditorFileSystem::SetVirtualDownloadSpeed(int32_t value) {
    // A speed of zero or less would never finish a simulated download.
    _virtualDownloadSpeed = value < 1 ? DefaultVirtualDownloadSpeed : value;
}

// Clamped to 0..MaxSimulateFrame, so -5 becomes 0. It is not compared with the maximum here,
// because the two settings can arrive in either order; GetAsyncSimulateFrame reconciles them.
void DefaultEditorFileSystem::SetAsyncSimulateMinFrame(int32_t value) {
    _asyncSimulateMinFrame = std::clamp(value, 0, MaxSimulateFrame);
}

void DefaultEditorFileSystem::SetAsyncSimulateMaxFrame(int32_t value) {
    _asyncSimulateMaxFrame = std::clamp(value, 0, MaxSimulateFrame);
}

// Queries

bool DefaultEditorFileSystem::OwnsBundle(const PackageBundle&) { return true; }

bool DefaultEditorFileSystem::Exists(const PackageBundle& bundle) {
    // Without virtual download mode there is nothing to fetch, so every bundle counts as present.
    // With it, a bundle is present once RecordDownloadFile has stored its FileHash; bundles with
    // equal hashes therefore share one entry.
    if (!_virtualDownloadMode) return true;
    return _records.contains(bundle.FileHash);
}

// With download mode on and no records this is true; after RecordDownloadFile for the bundle it
// turns false. With the mode off it is false throughout.
bool DefaultEditorFileSystem::NeedDownload(const PackageBundle& bundle) {
    return OwnsBundle(bundle) && !Exists(bundle);
}

bool DefaultEditorFileSystem::NeedUnpack(const PackageBundle&) { return false; }
bool DefaultEditorFileSystem::NeedImport(const PackageBundle&) { return false; }

// Gives the path of the source asset, not of a built bundle; empty when the bundle has no main
// asset.
std::string DefaultEditorFileSystem::GetBundleFilePath(const PackageBundle& bundle) {
    const PackageAsset* asset = FirstMainAsset(bundle);
    return asset ? asset->AssetPath : std::string();
}

std::vector<uint8_t> DefaultEditorFileSystem::ReadBundleFileData(const PackageBundle& bundle) {
    const PackageAsset* asset = FirstMainAsset(bundle);
    if (!asset) return {};
    // A path that is a folder or unreadable must not throw into game code.
    try {
        // A read that yields no value becomes an empty vector without a log entry, while an
        // exception is logged. Callers see the same empty result for both, as for an empty file.
        return FileUtility::ReadAllBytes(asset->AssetPath).value_or(std::vector<uint8_t>());
    } catch (const std::exception& e) {
        QelLogger::Error("Failed to read simulation bundle file : " + asset->AssetPath + " : " + e.what());
        return {};
    }
}

// Follows the same rules as ReadBundleFileData, with an empty string as the result when there is
// nothing to return.
std::string DefaultEditorFileSystem::ReadBundleFileText(const PackageBundle& bundle) {
    const PackageAsset* asset = FirstMainAsset(bundle);
    if (!asset) return {};
    try {
        return FileUtility::ReadAllText(asset->AssetPath).value_or(std::string());
    } catch (const std::exception& e) {
        QelLogger::Error("Failed to read simulation bundle file : " + asset->AssetPath + " : " + e.what());
        return {};
    }
}

// Simulation

void DefaultEditorFileSystem::RecordDownloadFile(const PackageBundle& bundle) {
    _records.try_emplace(bundle.FileHash, bundle.BundleName);
}

int32_t DefaultEditorFileSystem::GetAsyncSimulateFrame() {
    // Keeps the range valid for the random call: a minimum of 10 with a maximum of 3 gives 3. The
    // lowered minimum is stored, so raising the maximum to 20 later gives 3 to 20, not 10 to 20.
    if (_asyncSimulateMinFrame > _asyncSimulateMaxFrame) _asyncSimulateMinFrame = _asyncSimulateMaxFrame;
    return engine::Time::RandomRangeInclusive(_asyncSimulateMinFrame, _asyncSimulateMaxFrame);
}

// Paths

std::string DefaultEditorFileSystem::RootFilePath(const std::string& fileName) const {
    // The join yields no value when the name would lead outside the root. The path getters below
    // then return an empty string, which callers must take as "no path".
    const auto path = PathUtility::JoinUnderRoot(_packageRoot, fileName);
    if (!path) {
        QelLogger::Error("DefaultEditorFileSystem : the file name would leave the simulation folder : " + fileName);
        return {};
    }
    return *path;
}

std::string DefaultEditorFileSystem::GetEditorPackageVersionFilePath() const {
    return RootFilePath(QelAssetSettingsData::GetPackageVersionFileName(_packageName));
}

// The version becomes part of the file name, so the name goes through the root check in
// RootFilePath before it is used as a path.
std::string DefaultEditorFileSystem::GetEditorPackageHashFilePath(const std::string& packageVersion) const {
    return RootFilePath(QelAssetSettingsData::GetPackageHashFileName(_packageName, packageVersion));
}

std::string DefaultEditorFileSystem::GetEditorPackageManifestFilePath(const std::string& packageVersion) const {
    return RootFilePath(QelAssetSettingsData::GetManifestBinaryFileName(_packageName, packageVersion));
}

}  // namespace qel
