/*
 * Holds a package's file systems in list order and answers two kinds of request over them.
 * Operations are created unstarted with a strong reference to this object, and
 * InitializationOperation fills the list through AddFileSystem. Bundle queries go through
 * GetOwningFileSystem, which decides the file system that serves a bundle; the list builders then
 * ask that file system whether the bundle needs a download, unpack or import. Routing depends on
 * list order, so the order of the parameters given at initialisation matters. Load queries throw
 * when a bundle has no owner, while list builders skip it.
 */
#include "core/package/PlayModeImpl.h"

#include "core/filesystem/IFileSystem.h"
#include "core/manifest/AssetInfo.h"
#include "core/manifest/PackageManifest.h"
#include "core/package/ClearCacheFilesOperation.h"
#include "core/package/InitializationOperation.h"
#include "core/package/PreDownloadContentOperation.h"
#include "core/package/RequestPackageVersionImplOperation.h"
#include "core/package/UpdatePackageManifestOperation.h"
#include "core/utility/QelLogger.h"

#include <stdexcept>
#include <unordered_set>

namespace qel {

namespace {

// One pass over the manifest's bundles: each routed to its file system
// (skipped, after the routing's error line, when none owns it) and taken
// when `take` says so.
template <typename Take>
std::vector<BundleInfo> CollectBundles(const PlayModeImpl& impl, const std::shared_ptr<const PackageManifest>& manifest,
                                       Take take) {
    std::vector<BundleInfo> result;
    if (!manifest) return result;
    // A starting capacity to save reallocations, not a limit on the result.
    result.reserve(1000);
    for (const auto& bundle : manifest->BundleList) {
        auto fileSystem = impl.GetOwningFileSystem(bundle);
        // The file system is moved only after take has used it, since && runs the test first.
        if (fileSystem && take(*fileSystem, bundle)) result.emplace_back(std::move(fileSystem), manifest, bundle);
    }
    return result;
}

}  // namespace

PlayModeImpl::PlayModeImpl(std::string packageName, EPlayMode playMode)
    : PackageName(std::move(packageName)), PlayMode(playMode) {
    _fileSystems.reserve(10);
}

// The last file system in the list is the main one: with A then B, it is B. Null before
// initialisation has added one and after DestroyFileSystem.
std::shared_ptr<IFileSystem> PlayModeImpl::GetMainFileSystem() const {
    return _fileSystems.empty() ? nullptr : _fileSystems.back();
}

// Writes error exactly when it returns null and leaves it untouched otherwise, so callers should
// test the returned pointer, not the text.
std::shared_ptr<FSLoadPackageManifestOperation> PlayModeImpl::CreateMainManifestLoad(const std::string& packageVersion,
                                                                                     int32_t timeout,
                                                                                     std::string& error) const {
    const auto mainFileSystem = GetMainFileSystem();
    if (!mainFileSystem) {
        error = "The package has no file system to load the manifest from !";
        return nullptr;
    }
    auto operation = mainFileSystem->LoadPackageManifestAsync(packageVersion, timeout);
    if (!operation) error = "The file system gave no manifest load operation !";
    return operation;
}

// An absent parameter gives an empty list, so the operation is still created and fails once it
// runs, with the error for empty parameters.
std::shared_ptr<InitializationOperation> PlayModeImpl::InitializeAsync(
    const std::optional<FileSystemParameters>& fileSystemParameter) {
    std::vector<std::optional<FileSystemParameters>> list;
    if (fileSystemParameter) list.push_back(fileSystemParameter);
    return InitializeAsync(list);
}

// Absent parameters are dropped rather than passed on as empty entries: with only B given, the
// list is just B, and with neither it is empty and the operation fails. A's file system comes
// before B's, which makes B's the main one.
std::shared_ptr<InitializationOperation> PlayModeImpl::InitializeAsync(
    const std::optional<FileSystemParameters>& fileSystemParameterA,
    const std::optional<FileSystemParameters>& fileSystemParameterB) {
    std::vector<std::optional<FileSystemParameters>> list;
    if (fileSystemParameterA) list.push_back(fileSystemParameterA);
    if (fileSystemParameterB) list.push_back(fileSystemParameterB);
    return InitializeAsync(list);
}

// Takes the list as it is, so unlike in the overloads above an empty entry reaches the operation
// and makes it fail.
std::shared_ptr<InitializationOperation> PlayModeImpl::InitializeAsync(
    const std::vector<std::optional<FileSystemParameters>>& fileSystemParameterList) {
    // shared_from_this needs this object to be owned by a shared_ptr already; otherwise it throws
    // std::bad_weak_ptr.
    return std::make_shared<InitializationOperation>(shared_from_this(), fileSystemParameterList);
}

void PlayModeImpl::DestroyFileSystem() {
    // With nothing to destroy the life token is kept too, so a repeated call, or the one at the
    // first initialisation, does not renew it.
    if (_fileSystems.empty()) return;
    // Each file system is told before the list lets go of it; others may still share ownership, so
    // clearing the list need not free the object.
    for (const auto& fileSystem : _fileSystems) fileSystem->OnDestroy();
    _fileSystems.clear();
    // Downloaders made over the ended file systems fail from now on; later ones watch the new token.
    _fileSystemsLife = std::make_shared<const int>(0);
}

std::shared_ptr<RequestPackageVersionOperation> PlayModeImpl::RequestPackageVersionAsync(bool appendTimeTicks,
                                                                                         int32_t timeout) {
    return std::make_shared<RequestPackageVersionImplOperation>(shared_from_this(), appendTimeTicks, timeout);
}

std::shared_ptr<UpdatePackageManifestOperation> PlayModeImpl::UpdatePackageManifestAsync(
    const std::string& packageVersion, int32_t timeout) {
    return std::make_shared<UpdatePackageManifestOperation>(shared_from_this(), packageVersion, timeout, nullptr);
}

std::shared_ptr<PreDownloadContentOperation> PlayModeImpl::PreDownloadContentAsync(const std::string& packageVersion,
                                                                                   int32_t timeout) {
    return std::make_shared<PreDownloadContentOperation>(shared_from_this(), packageVersion, timeout);
}

std::shared_ptr<ClearCacheFilesOperation> PlayModeImpl::ClearCacheFilesAsync(const ClearCacheFilesOptions& options) {
    return std::make_shared<ClearCacheFilesOperation>(shared_from_this(), options);
}

// Gives the bundle that holds the asset, paired with the file system chosen for it at this moment.
// Throws for an invalid info and, through CreateBundleInfo, when no file system owns the bundle.
BundleInfo PlayModeImpl::GetMainBundleInfo(const AssetInfo& assetInfo) {
    if (assetInfo.IsInvalid()) throw std::logic_error("Should never get here !");
    // Through the info's own manifest: its bundle IDs mean nothing in another one.
    const auto& manifest = assetInfo.Manifest();
    return CreateBundleInfo(manifest, &manifest->GetMainPackageBundle(*assetInfo.ManifestAsset()));
}

std::vector<BundleInfo> PlayModeImpl::GetDependBundleInfos(const AssetInfo& assetInfo) {
    if (assetInfo.IsInvalid()) throw std::logic_error("Should never get here !");
    const auto& manifest = assetInfo.Manifest();
    const auto& asset = *assetInfo.ManifestAsset();
    // Loading all assets of a bundle needs the dependencies of the whole bundle; the other load
    // methods need just those of the one asset.
    const auto depends = assetInfo.LoadMethod == AssetInfo::ELoadMethod::LoadAllAssets
                             ? manifest->GetBundleAllDependencies(manifest->GetMainPackageBundle(asset))
                             : manifest->GetAssetAllDependencies(asset);
    std::vector<BundleInfo> infos;
    infos.reserve(depends.size());
    // One dependency without an owning file system throws out of the loop, so the caller gets the
    // full set or none.
    for (const auto* bundle : depends) infos.push_back(CreateBundleInfo(manifest, bundle));
    return infos;
}

// Looks the ID up in the active manifest, unlike the two methods above, so the ID has to come from
// that manifest.
std::string PlayModeImpl::GetMainBundleName(int32_t bundleID) {
    if (!_activeManifest) throw std::logic_error("Should never get here !");
    return _activeManifest->GetMainPackageBundle(bundleID).BundleName;
}

// Two passes: from the back for an owner that already has the bundle, then from the front for an
// owner of any kind. With A then B both owning it, a copy in both gives B, a copy only in A gives
// A, and no copy at all gives A.
std::shared_ptr<IFileSystem> PlayModeImpl::GetOwningFileSystem(const PackageBundle& bundle) const {
    // A copy held locally wins over one that would have to be fetched.
    for (auto it = _fileSystems.rbegin(); it != _fileSystems.rend(); ++it)
        if ((*it)->OwnsBundle(bundle) && (*it)->Exists(bundle)) return *it;
    for (const auto& fileSystem : _fileSystems)
        if (fileSystem->OwnsBundle(bundle)) return fileSystem;
    // Logged here, so callers that skip on null need no message of their own.
    QelLogger::Error("Can not found belong file system : " + bundle.BundleName);
    return nullptr;
}

// Strict form of the routing for loads: a bundle that cannot be served throws instead of being
// left out.
BundleInfo PlayModeImpl::CreateBundleInfo(const std::shared_ptr<const PackageManifest>& manifest,
                                          const PackageBundle* bundle) const {
    if (bundle == nullptr || !manifest) throw std::logic_error("Should never get here !");
    auto fileSystem = GetOwningFileSystem(*bundle);
    if (!fileSystem) throw std::runtime_error("Can not found belong file system : " + bundle->BundleName);
    return BundleInfo(std::move(fileSystem), manifest, *bundle);
}

// The result follows the order of the manifest's BundleList.
std::vector<BundleInfo> PlayModeImpl::GetDownloadListByAll(const std::shared_ptr<const PackageManifest>& manifest,
                                                           const std::vector<std::string>& excludeTags) const {
    return CollectBundles(*this, manifest, [&](IFileSystem& fileSystem, const PackageBundle& bundle) {
        // HasAnyTag is false for an empty list, so no exclusions then.
        return fileSystem.NeedDownload(bundle) && !bundle.HasAnyTag(excludeTags);
    });
}

// An empty tag list still selects the untagged bundles that need a download.
std::vector<BundleInfo> PlayModeImpl::GetDownloadListByTags(const std::shared_ptr<const PackageManifest>& manifest,
                                                            const std::vector<std::string>& tags) const {
    return CollectBundles(*this, manifest, [&](IFileSystem& fileSystem, const PackageBundle& bundle) {
        // Untagged bundles belong to every tag set: nothing can be played without them.
        return fileSystem.NeedDownload(bundle) && (!bundle.HasAnyTags() || bundle.HasAnyTag(tags));
    });
}

// Collects the wanted bundles first and routes them afterwards, so a bundle shared by several
// assets is routed and listed once. If asset X lies in bundle M and needs D, and M also holds Y
// which needs E, the plain request collects M and D, the recursive one M, D and E.
std::vector<BundleInfo> PlayModeImpl::GetDownloadListByPaths(const std::shared_ptr<const PackageManifest>& manifest,
                                                             const std::vector<std::shared_ptr<AssetInfo>>& assetInfos,
                                                             bool recursiveDownload) const {
    std::vector<BundleInfo> result;
    if (!manifest) return result;

    // Without repeats; the first insertion fixes the order.
    std::vector<const PackageBundle*> collected;
    // Comparing addresses is enough, because all collected bundles come from the one manifest
    // checked below.
    std::unordered_set<const PackageBundle*> seen;
    const auto add = [&](const PackageBundle& bundle) {
        if (seen.insert(&bundle).second) collected.push_back(&bundle);
    };
    const auto addAsset = [&](const PackageAsset& asset) {
        add(manifest->GetMainPackageBundle(asset));
        for (const auto* depend : manifest->GetAssetAllDependencies(asset)) add(*depend);
    };
    for (const auto& assetInfo : assetInfos) {
        if (!assetInfo) {
            QelLogger::Error("Skipped a null asset info in the download request !");
            continue;
        }
        // Has to come before ManifestAsset is dereferenced further down.
        if (assetInfo->IsInvalid()) {
            QelLogger::Warning(assetInfo->Error());
            continue;
        }
        // Its bundle IDs index the manifest it came from; read in this one they name other bundles.
        if (assetInfo->Manifest() != manifest) {
            QelLogger::Warning("Skipped asset info from another manifest than the one the list is built from : " +
                               assetInfo->AssetPath());
            continue;
        }
        const auto& asset = *assetInfo->ManifestAsset();
        try {
            addAsset(asset);
            // Goes one level deep: the main assets of the asset's own bundle are added with their
            // dependencies, but the assets inside the dependency bundles are not followed.
            if (recursiveDownload) {
                for (const auto* mainAsset : manifest->GetMainPackageBundle(asset).IncludeMainAssets())
                    addAsset(*mainAsset);
            }
        } catch (const std::exception& e) {
            // A bundle ID out of range: what was collected for it stays, the request goes on.
            QelLogger::Error(e.what());
        }
    }

    result.reserve(1000);
    for (const auto* bundle : collected) {
        auto fileSystem = GetOwningFileSystem(*bundle);
        // Bundles that need no download drop out here, so the result can be shorter than what was
        // collected.
        if (fileSystem && fileSystem->NeedDownload(*bundle))
            result.emplace_back(std::move(fileSystem), manifest, *bundle);
    }
    return result;
}

std::vector<BundleInfo> PlayModeImpl::GetUnpackListByAll(const std::shared_ptr<const PackageManifest>& manifest) const {
    return CollectBundles(*this, manifest, [](IFileSystem& fileSystem, const PackageBundle& bundle) {
        return fileSystem.NeedUnpack(bundle);
    });
}

// An empty tag list selects nothing, since HasAnyTag is then false for each bundle.
std::vector<BundleInfo> PlayModeImpl::GetUnpackListByTags(const std::shared_ptr<const PackageManifest>& manifest,
                                                          const std::vector<std::string>& tags) const {
    return CollectBundles(*this, manifest, [&](IFileSystem& fileSystem, const PackageBundle& bundle) {
        return fileSystem.NeedUnpack(bundle) && bundle.HasAnyTag(tags);
    });
}

std::vector<BundleInfo> PlayModeImpl::GetImporterListByFilePaths(const std::shared_ptr<const PackageManifest>& manifest,
                                                                 const std::vector<std::string>& filePaths) const {
    std::vector<SandboxImportFileInfo> fileInfos;
    fileInfos.reserve(filePaths.size());
    // Name and GUID stay empty, which sends each entry to the lookup by file name.
    for (const auto& filePath : filePaths) fileInfos.push_back(SandboxImportFileInfo{filePath, {}, {}});
    return GetImporterListByFileInfos(manifest, fileInfos);
}

// Finds the bundle for each file by the first of name, GUID and file name that is available.
// Entries are not checked for repeats, so two files for the same bundle give two results.
std::vector<BundleInfo> PlayModeImpl::GetImporterListByFileInfos(
    const std::shared_ptr<const PackageManifest>& manifest, const std::vector<SandboxImportFileInfo>& fileInfos) const {
    std::vector<BundleInfo> result;
    if (!manifest) return result;
    for (const auto& fileInfo : fileInfos) {
        // Without a path there is nothing to import from, so the entry is passed over without a
        // warning.
        if (fileInfo.FilePath.empty()) continue;
        const PackageBundle* bundle = nullptr;
        // A given name is final: when the manifest does not know it, the entry is skipped even if
        // it also carries a GUID.
        if (!fileInfo.BundleName.empty()) {
            bundle = manifest->TryGetPackageBundleByBundleName(fileInfo.BundleName);
            if (!bundle) QelLogger::Warning("Not found package bundle, bundle name : " + fileInfo.BundleName);
        } else if (!fileInfo.BundleGUID.empty()) {
            bundle = manifest->TryGetPackageBundleByBundleGUID(fileInfo.BundleGUID);
            if (!bundle) QelLogger::Warning("Not found package bundle, bundle guid : " + fileInfo.BundleGUID);
        } else {
            // Keeps what follows the last '/': "/sd/pack/a.bundle" gives "a.bundle", and a path
            // without a slash is used whole.
            const auto slash = fileInfo.FilePath.find_last_of('/');
            const std::string fileName =
                slash == std::string::npos ? fileInfo.FilePath : fileInfo.FilePath.substr(slash + 1);
            bundle = manifest->TryGetPackageBundleByFileName(fileName);
            if (!bundle) QelLogger::Warning("Not found package bundle, file name : " + fileName);
        }
        if (!bundle) continue;
        auto fileSystem = GetOwningFileSystem(*bundle);
        // The original path goes along as the import source; a bundle its file system does not
        // need to import is dropped silently.
        if (fileSystem && fileSystem->NeedImport(*bundle))
            result.emplace_back(std::move(fileSystem), manifest, *bundle, fileInfo.FilePath);
    }
    return result;
}

}  // namespace qel
