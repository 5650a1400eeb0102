/*
 * Answers each bundle request by choosing between the built-in folder and the inner unpack file
 * system. OwnsBundle looks the bundle's FileHash up in the records made by RecordCatalogFile, and
 * IsUnpackBundleFile builds on it to pick the side that loads, reads or gives the path. OnCreate
 * resolves the root and builds the inner file system from the parameters stored so far, so it has
 * to run before anything that forwards to it. Names inside the built-in folder become paths
 * through BuiltinFilePath, whose empty result means refused.
 */
#include "filesystems/builtin/DefaultBuiltinFileSystem.h"

#include "core/filesystem/FSLoadBundleCompleteOperation.h"
#include "core/filesystem/FileSystemParameters.h"
#include "core/filesystem/FileSystemParametersDefine.h"
#include "core/manifest/PackageBundle.h"
#include "core/utility/PathUtility.h"
#include "core/utility/QelAssetSettingsData.h"
#include "core/utility/QelLogger.h"
#include "core/utility/StringUtility.h"
#include "filesystems/builtin/BuiltinFSInitializeOperation.h"
#include "filesystems/builtin/BuiltinFSLoadAssetBundleOperation.h"
#include "filesystems/builtin/BuiltinFSLoadPackageManifestOperation.h"
#include "filesystems/builtin/BuiltinFSLoadRawBundleOperation.h"
#include "filesystems/builtin/BuiltinFSRequestPackageVersionOperation.h"
#include "filesystems/builtin/DefaultBuiltinFileSystemDefine.h"
#include "filesystems/builtin/LocalBuiltinRemoteServices.h"
#include "filesystems/cache/DefaultCacheFileSystem.h"
#include "filesystems/cache/DefaultCacheFileSystemDefine.h"
#include "filesystems/cache/FailedResultOperation.h"
#include "filesystems/unpack/DefaultUnpackFileSystem.h"

#include <algorithm>

namespace qel {

using Define = FileSystemParametersDefine;

namespace {

// A starting size, not a limit: both maps grow past it, and reserving merely avoids rehashing
// while they fill up to 10000 entries.
constexpr size_t MemoCapacity = 10000;

}  // namespace

DefaultBuiltinFileSystem::DefaultBuiltinFileSystem() {
    _wrappers.reserve(MemoCapacity);
    _builtinFilePathMapping.reserve(MemoCapacity);
}

// After OnDestroy the list is empty, so no path is released a second time here.
DefaultBuiltinFileSystem::~DefaultBuiltinFileSystem() {
    // A file system dropped without OnDestroy must not keep its copies from a later clear.
    for (const std::string& path : _keptCopies) DefaultCacheFileSystem::ReleaseKeepOnUpgradeClear(path);
}

// Operations

std::shared_ptr<FSInitializeFileSystemOperation> DefaultBuiltinFileSystem::InitializeFileSystemAsync() {
    // shared_from_this needs a file system already held by a shared_ptr; one on the stack would
    // throw std::bad_weak_ptr here.
    return std::make_shared<BuiltinFSInitializeOperation>(shared_from_this());
}

std::shared_ptr<FSLoadPackageManifestOperation> DefaultBuiltinFileSystem::LoadPackageManifestAsync(
    const std::string& packageVersion, int32_t) {
    return std::make_shared<BuiltinFSLoadPackageManifestOperation>(shared_from_this(), packageVersion);
}

std::shared_ptr<FSRequestPackageVersionOperation> DefaultBuiltinFileSystem::RequestPackageVersionAsync(bool, int32_t) {
    return std::make_shared<BuiltinFSRequestPackageVersionOperation>(shared_from_this());
}

std::shared_ptr<FSClearCacheFilesOperation> DefaultBuiltinFileSystem::ClearCacheFilesAsync(
    const std::shared_ptr<const PackageManifest>& manifest, const ClearCacheFilesOptions& options) {
    return _unpackFileSystem->ClearCacheFilesAsync(manifest, options);
}

std::shared_ptr<FSDownloadFileOperation> DefaultBuiltinFileSystem::DownloadFileAsync(
    const PackageBundle& bundle, const DownloadFileOptions& options) {
    // The caller's options are const, so a copy carries the changed path. An import path the
    // caller had set is overwritten.
    DownloadFileOptions copy = options;
    copy.ImportFilePath = GetBuiltinFileLoadPath(bundle);
    // An empty path means the file name was refused, so a failed operation goes back and the
    // unpack file system is never asked.
    if (copy.ImportFilePath->empty())
        return std::make_shared<FailedResultOperation<FSDownloadFileOperation>>(
            "Failed to unpack builtin bundle file : " + bundle.BundleName, bundle);
    return _unpackFileSystem->DownloadFileAsync(bundle, copy);
}

std::shared_ptr<FSLoadBundleOperation> DefaultBuiltinFileSystem::LoadBundleFile(const PackageBundle& bundle) {
    // This test has to come first: an encrypted asset bundle also has the type AssetBundle and
    // would otherwise be loaded in place. For example, an owned bundle with Encrypted set goes to
    // the unpack copy, while the same bundle unencrypted reaches the AssetBundle branch below.
    if (IsUnpackBundleFile(bundle)) return _unpackFileSystem->LoadBundleFile(bundle);
    const auto type = bundle.BundleType();
    // With IsUnpackBundleFile as defined here, owned raw bundles have already left above, so this
    // branch gets those the catalog does not list.
    if (type == EBuildBundleType::RawBundle)
        return std::make_shared<BuiltinFSLoadRawBundleOperation>(shared_from_this(), bundle);
    if (type == EBuildBundleType::AssetBundle)
        return std::make_shared<BuiltinFSLoadAssetBundleOperation>(shared_from_this(), bundle);
    // An unknown type still yields an operation, carrying the type number in its text, so callers
    // need no null test.
    return std::make_shared<FSLoadBundleCompleteOperation>(
        StringUtility::Format("{0} not support load bundle type : {1}", "DefaultBuiltinFileSystem",
                              std::to_string(static_cast<int32_t>(type))));
}

// Life cycle

void DefaultBuiltinFileSystem::SetParameter(const std::string& name, const std::any& value) {
    using P = FileSystemParameters;
    // The values are only stored here. Those meant for the unpack file system are handed over
    // once, in OnCreate, so a later change does not reach it. The two enum parameters must hold
    // exactly their enum type, or std::any_cast throws std::bad_any_cast.
    if (name == Define::INSTALL_CLEAR_MODE) {
        _installClearMode = std::any_cast<EUpgradeInstallClearMode>(value);
    } else if (name == Define::FILE_VERIFY_LEVEL) {
        _fileVerifyLevel = std::any_cast<EFileVerifyLevel>(value);
    } else if (name == Define::FILE_VERIFY_MAX_CONCURRENCY) {
        // At least one: 0 or -4 becomes 1, while 8 stays 8.
        _fileVerifyMaxConcurrency = std::max(P::ToInt32(value), 1);
    } else if (name == Define::APPEND_FILE_EXTENSION) {
        _appendFileExtension = P::ToBool(value);
    } else if (name == Define::DISABLE_CATALOG_FILE) {
        _disableCatalogFile = P::ToBool(value);
    } else if (name == Define::COPY_BUILDIN_PACKAGE_MANIFEST) {
        _copyBuiltinPackageManifest = P::ToBool(value);
    } else if (name == Define::COPY_BUILDIN_PACKAGE_MANIFEST_DEST_ROOT) {
        // An empty value or nullptr clears the setting, which makes
        // GetCopyBuiltinPackageManifestDestRoot fall back to the default cache folder.
        _copyBuiltinPackageManifestDestRoot =
            (!value.has_value() || value.type() == typeid(std::nullptr_t)) ? std::string() : P::ToText(value);
    } else if (name == Define::UNPACK_FILE_SYSTEM_ROOT) {
        _unpackFileSystemRoot =
            (!value.has_value() || value.type() == typeid(std::nullptr_t)) ? std::string() : P::ToText(value);
    } else if (name == Define::DECRYPTION_SERVICES) {
        _decryptionServices = P::ToService<IDecryptionServices>(value);
    } else if (name == Define::MANIFEST_SERVICES) {
        _manifestServices = P::ToService<IManifestRestoreServices>(value);
    } else if (name == Define::COPY_LOCAL_FILE_SERVICES) {
        _copyLocalFileServices = P::ToService<ICopyLocalFileServices>(value);
    } else {
        // An unknown name is logged and skipped; the parameters set before it stay in force.
        QelLogger::Warning("Invalid parameter : " + name);
    }
}

void DefaultBuiltinFileSystem::OnCreate(const std::string& packageName, const std::string& packageRoot) {
    _packageName = packageName;
    // Must be settled before the remote services below are built, as they receive this root.
    _packageRoot = packageRoot.empty() ? GetDefaultBuiltinPackageRoot(packageName) : packageRoot;

    auto remoteServices = std::make_shared<LocalBuiltinRemoteServices>(_packageRoot);
    auto unpack = std::make_shared<DefaultUnpackFileSystem>();
    // std::any remembers the exact type put in, so the pointer is converted to the interface type
    // first; a shared_ptr to the concrete class would not match a cast to the interface.
    unpack->SetParameter(Define::REMOTE_SERVICES, std::shared_ptr<IRemoteServices>(std::move(remoteServices)));
    unpack->SetParameter(Define::INSTALL_CLEAR_MODE, _installClearMode);
    unpack->SetParameter(Define::FILE_VERIFY_LEVEL, _fileVerifyLevel);
    unpack->SetParameter(Define::FILE_VERIFY_MAX_CONCURRENCY, _fileVerifyMaxConcurrency);
    unpack->SetParameter(Define::APPEND_FILE_EXTENSION, _appendFileExtension);
    unpack->SetParameter(Define::DECRYPTION_SERVICES, _decryptionServices);
    unpack->SetParameter(Define::COPY_LOCAL_FILE_SERVICES, _copyLocalFileServices);
    unpack->OnCreate(packageName, _unpackFileSystemRoot);
    // Stored only after OnCreate has returned, so an exception during the set-up leaves the member
    // as it was.
    _unpackFileSystem = std::move(unpack);
}

void DefaultBuiltinFileSystem::OnDestroy() {
    // The unpack file system's download centre is scheduled for the life of
    // the package: left running, a re-initialised package would get a
    // second writer on the same folders.
    if (_unpackFileSystem) _unpackFileSystem->OnDestroy();
    // Releases go by the recorded list, and clearing it afterwards keeps the destructor from
    // repeating them. The unpack pointer itself stays set.
    for (const std::string& path : _keptCopies) DefaultCacheFileSystem::ReleaseKeepOnUpgradeClear(path);
    _keptCopies.clear();
}

// Queries

bool DefaultBuiltinFileSystem::OwnsBundle(const PackageBundle& bundle) {
    // With the catalog disabled every bundle counts as owned, whatever its hash. Otherwise
    // FileHash has to equal a recorded GUID.
    return _disableCatalogFile || _wrappers.contains(bundle.FileHash);
}

// Existence is taken from ownership alone; the disk is not looked at.
bool DefaultBuiltinFileSystem::Exists(const PackageBundle& bundle) { return OwnsBundle(bundle); }
bool DefaultBuiltinFileSystem::NeedDownload(const PackageBundle&) { return false; }

bool DefaultBuiltinFileSystem::NeedUnpack(const PackageBundle& bundle) {
    // Ownership and kind are tested first, so the unpack file system is asked only about bundles
    // it would serve. The answer turns false once it reports the copy as present.
    return IsUnpackBundleFile(bundle) && !_unpackFileSystem->Exists(bundle);
}

bool DefaultBuiltinFileSystem::NeedImport(const PackageBundle&) { return false; }

std::string DefaultBuiltinFileSystem::GetBundleFilePath(const PackageBundle& bundle) {
    if (IsUnpackBundleFile(bundle)) return _unpackFileSystem->GetBundleFilePath(bundle);
    return GetBuiltinFileLoadPath(bundle);
}

std::vector<uint8_t> DefaultBuiltinFileSystem::ReadBundleFileData(const PackageBundle& bundle) {
    if (IsUnpackBundleFile(bundle)) return _unpackFileSystem->ReadBundleFileData(bundle);
    // A plain owned bundle logs an error, and one not owned passes silently. Both return an empty
    // vector, so the result alone does not tell an unreadable bundle from an empty file.
    if (Exists(bundle)) QelLogger::Error("Android platform not support read builtin bundle file data !");
    return {};
}

std::string DefaultBuiltinFileSystem::ReadBundleFileText(const PackageBundle& bundle) {
    if (IsUnpackBundleFile(bundle)) return _unpackFileSystem->ReadBundleFileText(bundle);
    if (Exists(bundle)) QelLogger::Error("Android platform not support read builtin bundle file text !");
    return {};
}

bool DefaultBuiltinFileSystem::IsUnpackBundleFile(const PackageBundle& bundle) {
    // Ownership is part of the condition, so an encrypted or raw bundle belonging elsewhere is not
    // sent to the unpack file system.
    return OwnsBundle(bundle) && (bundle.Encrypted || bundle.BundleType() == EBuildBundleType::RawBundle);
}

// Paths

std::string DefaultBuiltinFileSystem::GetDefaultBuiltinPackageRoot(const std::string& packageName) {
    return PathUtility::Combine(QelAssetSettingsData::GetDefaultBuiltinRoot(), packageName);
}

// The shared gate for version, hash, manifest, catalog and bundle file names. Callers must treat
// the empty string as a refusal and not open it.
std::string DefaultBuiltinFileSystem::BuiltinFilePath(const std::string& fileName) const {
    const auto path = PathUtility::JoinUnderRoot(_packageRoot, fileName);
    if (!path) {
        QelLogger::Error("DefaultBuiltinFileSystem : the file name would leave the builtin folder : " + fileName);
        return {};
    }
    return *path;
}

std::string DefaultBuiltinFileSystem::GetBuiltinFileLoadPath(const PackageBundle& bundle) {
    // The first path built for a FileHash is reused for every later request with that hash.
    // Nothing empties this map, so _packageRoot must not change once paths have been handed out.
    if (const auto it = _builtinFilePathMapping.find(bundle.FileHash); it != _builtinFilePathMapping.end())
        return it->second;
    std::string path = BuiltinFilePath(bundle.FileName());
    // A refused name is not remembered, so each further request for it is checked and logged
    // again.
    if (!path.empty()) _builtinFilePathMapping.emplace(bundle.FileHash, path);
    return path;
}

std::string DefaultBuiltinFileSystem::GetBuiltinPackageVersionFilePath() const {
    return BuiltinFilePath(QelAssetSettingsData::GetPackageVersionFileName(_packageName));
}

std::string DefaultBuiltinFileSystem::GetBuiltinPackageHashFilePath(const std::string& packageVersion) const {
    return BuiltinFilePath(QelAssetSettingsData::GetPackageHashFileName(_packageName, packageVersion));
}

std::string DefaultBuiltinFileSystem::GetBuiltinPackageManifestFilePath(const std::string& packageVersion) const {
    return BuiltinFilePath(QelAssetSettingsData::GetManifestBinaryFileName(_packageName, packageVersion));
}

std::string DefaultBuiltinFileSystem::GetCatalogBinaryFileLoadPath() const {
    return BuiltinFilePath(DefaultBuiltinFileSystemDefine::BuiltinCatalogBinaryFileName);
}

std::string DefaultBuiltinFileSystem::GetCopyBuiltinPackageManifestDestRoot() const {
    // A configured folder is used as it stands, without the package name being appended; only the
    // default path below includes it.
    if (!_copyBuiltinPackageManifestDestRoot.empty()) return _copyBuiltinPackageManifestDestRoot;
    return PathUtility::Combine(QelAssetSettingsData::GetDefaultCacheRoot(), _packageName,
                                DefaultCacheFileSystemDefine::ManifestFilesFolderName);
}

// Start-up

bool DefaultBuiltinFileSystem::RecordCatalogFile(const std::string& bundleGUID, BundleFileEntry wrapper) {
    // Tested beforehand so that the duplicate can be logged. If "a1" is recorded with "x.bundle"
    // and then with "y.bundle", the second call returns false, "x.bundle" stays and FileCount
    // remains 1.
    if (_wrappers.contains(bundleGUID)) {
        QelLogger::Error("DefaultBuiltinFileSystem has element : " + bundleGUID);
        return false;
    }
    _wrappers.emplace(bundleGUID, std::move(wrapper));
    return true;
}

std::shared_ptr<FSInitializeFileSystemOperation> DefaultBuiltinFileSystem::InitializeUnpackFileSystem() {
    // Needs OnCreate to have run, since the pointer is used without a test.
    return _unpackFileSystem->InitializeFileSystemAsync();
}

void DefaultBuiltinFileSystem::KeepCopyOnUpgradeClear(const std::string& filePath) {
    // The keep is registered outside this object, so the path is also noted here to be released
    // later. A path kept twice is listed twice, which gives each keep its own release.
    DefaultCacheFileSystem::KeepOnUpgradeClear(filePath);
    _keptCopies.push_back(filePath);
}

// Encrypted bundles

DecryptResult DefaultBuiltinFileSystem::LoadEncryptedAssetBundle(const PackageBundle& bundle) {
    // The service gets the path in the built-in folder, not that of an unpacked copy, and the path
    // may be empty if the name was refused.
    return _decryptionServices->LoadAssetBundle(
        DecryptFileInfo{bundle.BundleName, GetBuiltinFileLoadPath(bundle), bundle.NativeCRC});
}

DecryptResult DefaultBuiltinFileSystem::LoadEncryptedAssetBundleAsync(const PackageBundle& bundle) {
    // Passes the same three values as the synchronous form, so both describe a bundle to the
    // service alike; keep them in step.
    return _decryptionServices->LoadAssetBundleAsync(
        DecryptFileInfo{bundle.BundleName, GetBuiltinFileLoadPath(bundle), bundle.NativeCRC});
}

}  // namespace qel
