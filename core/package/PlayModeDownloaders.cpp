// The downloader factories of the play mode and of the pre-download: thin
// over the list builders, which carry the logic.

#include "core/manifest/PackageManifest.h"
#include "core/package/PlayModeImpl.h"
#include "core/package/PreDownloadContentOperation.h"
#include "core/package/ResourceDownloaderOperation.h"
#include "core/package/ResourceImporterOperation.h"
#include "core/package/ResourceUnpackerOperation.h"
#include "core/utility/QelLogger.h"

namespace qel {

namespace {

// A downloader over the active manifest's list. Without a manifest it fails
// once begun instead of succeeding over nothing; weakly owned by the play
// mode, so it fails once the package has gone.
template <typename TDownloader>
std::shared_ptr<TDownloader> MakeDownloader(const PlayModeImpl& impl, std::vector<BundleInfo> list, int32_t maxNumber,
                                            int32_t failedTryAgain) {
    // The list was built before this call, so it reflects what the file systems needed when the
    // downloader was created, not when it begins.
    auto downloader = std::make_shared<TDownloader>(impl.PackageName, std::move(list), maxNumber, failedTryAgain);
    downloader->SetOwner(impl.weak_from_this());
    // The list builders return an empty list for a null manifest, so the list alone could not tell
    // this case from having nothing to fetch.
    if (!impl.ActiveManifest()) downloader->SetBeginError("Can not found active package manifest !");
    return downloader;
}

}  // namespace

// Takes the bundles whose file system reports NeedDownload, except those carrying one of
// excludeTags.
std::shared_ptr<ResourceDownloaderOperation> PlayModeImpl::CreateResourceDownloaderByAll(
    int32_t downloadingMaxNumber, int32_t failedTryAgain, const std::vector<std::string>& excludeTags) {
    return MakeDownloader<ResourceDownloaderOperation>(*this, GetDownloadListByAll(_activeManifest, excludeTags),
                                                       downloadingMaxNumber, failedTryAgain);
}

// Untagged bundles come along whatever tags holds: among bundles that need a download, tags {a}
// takes the untagged ones and those tagged a, but not one tagged only b.
std::shared_ptr<ResourceDownloaderOperation> PlayModeImpl::CreateResourceDownloaderByTags(
    const std::vector<std::string>& tags, int32_t downloadingMaxNumber, int32_t failedTryAgain) {
    return MakeDownloader<ResourceDownloaderOperation>(*this, GetDownloadListByTags(_activeManifest, tags),
                                                       downloadingMaxNumber, failedTryAgain);
}

// Each asset brings its main bundle and its own dependencies; recursiveDownload adds those of the
// other main assets in the same bundle. Unusable infos are skipped, so the downloader may cover
// fewer assets than were asked for.
std::shared_ptr<ResourceDownloaderOperation> PlayModeImpl::CreateResourceDownloaderByPaths(
    const std::vector<std::shared_ptr<AssetInfo>>& assetInfos, bool recursiveDownload, int32_t downloadingMaxNumber,
    int32_t failedTryAgain) {
    return MakeDownloader<ResourceDownloaderOperation>(
        *this, GetDownloadListByPaths(_activeManifest, assetInfos, recursiveDownload), downloadingMaxNumber,
        failedTryAgain);
}

// Same path as the downloaders, but NeedUnpack picks the bundles instead of NeedDownload.
std::shared_ptr<ResourceUnpackerOperation> PlayModeImpl::CreateResourceUnpackerByAll(int32_t unpackingMaxNumber,
                                                                                     int32_t failedTryAgain) {
    return MakeDownloader<ResourceUnpackerOperation>(*this, GetUnpackListByAll(_activeManifest), unpackingMaxNumber,
                                                     failedTryAgain);
}

// Unlike the download by tags, untagged bundles are not added by themselves: a bundle is taken
// only when HasAnyTag matches.
std::shared_ptr<ResourceUnpackerOperation> PlayModeImpl::CreateResourceUnpackerByTags(
    const std::vector<std::string>& tags, int32_t unpackingMaxNumber, int32_t failedTryAgain) {
    return MakeDownloader<ResourceUnpackerOperation>(*this, GetUnpackListByTags(_activeManifest, tags),
                                                     unpackingMaxNumber, failedTryAgain);
}

// The last part of each path is looked up as a bundle file name in the active manifest; a path
// that matches no bundle is left out with a warning.
std::shared_ptr<ResourceImporterOperation> PlayModeImpl::CreateResourceImporterByFilePaths(
    const std::vector<std::string>& filePaths, int32_t importingMaxNumber, int32_t failedTryAgain) {
    return MakeDownloader<ResourceImporterOperation>(*this, GetImporterListByFilePaths(_activeManifest, filePaths),
                                                     importingMaxNumber, failedTryAgain);
}

// Entries may give a BundleName or BundleGUID, in which case the name of the file itself plays no
// part in the lookup.
std::shared_ptr<ResourceImporterOperation> PlayModeImpl::CreateResourceImporterByFileInfos(
    const std::vector<SandboxImportFileInfo>& fileInfos, int32_t importingMaxNumber, int32_t failedTryAgain) {
    return MakeDownloader<ResourceImporterOperation>(*this, GetImporterListByFileInfos(_activeManifest, fileInfos),
                                                     importingMaxNumber, failedTryAgain);
}

// Counterpart of MakeDownloader without the missing-manifest error; the methods below call it only
// once the status is Succeeded.
std::shared_ptr<ResourceDownloaderOperation> PreDownloadContentOperation::NewDownloader(std::vector<BundleInfo> list,
                                                                                        int32_t downloadingMaxNumber,
                                                                                        int32_t failedTryAgain) const {
    auto downloader = std::make_shared<ResourceDownloaderOperation>(_impl->PackageName, std::move(list),
                                                                    downloadingMaxNumber, failedTryAgain);
    // A weak link as in MakeDownloader, so the owner reference does not keep the play mode alive.
    downloader->SetOwner(_impl->weak_from_this());
    return downloader;
}

// With the numbers first, the tags are exclusions; in the overload that takes the vector first,
// they select what to download. Swapping the argument order therefore compiles but reverses the
// meaning.
std::shared_ptr<ResourceDownloaderOperation> PreDownloadContentOperation::CreateResourceDownloader(
    int32_t downloadingMaxNumber, int32_t failedTryAgain, const std::vector<std::string>& excludeTags) {
    // Checked before the list is built: while the operation is still running or after it failed,
    // the caller gets an empty downloader and a warning.
    if (Status() != EOperationStatus::Succeeded) return EmptyDownloader(downloadingMaxNumber, failedTryAgain);
    return NewDownloader(GetDownloadListByAll(excludeTags), downloadingMaxNumber, failedTryAgain);
}

std::shared_ptr<ResourceDownloaderOperation> PreDownloadContentOperation::CreateResourceDownloader(
    const std::string& tag, int32_t downloadingMaxNumber, int32_t failedTryAgain) {
    // The list overload checks the status, so a check here would only log the warning twice.
    return CreateResourceDownloader(std::vector<std::string>{tag}, downloadingMaxNumber, failedTryAgain);
}

std::shared_ptr<ResourceDownloaderOperation> PreDownloadContentOperation::CreateResourceDownloader(
    const std::vector<std::string>& tags, int32_t downloadingMaxNumber, int32_t failedTryAgain) {
    if (Status() != EOperationStatus::Succeeded) return EmptyDownloader(downloadingMaxNumber, failedTryAgain);
    return NewDownloader(GetDownloadListByTags(tags), downloadingMaxNumber, failedTryAgain);
}

std::shared_ptr<ResourceDownloaderOperation> PreDownloadContentOperation::CreateBundleDownloader(
    const std::string& location, bool recursiveDownload, int32_t downloadingMaxNumber, int32_t failedTryAgain) {
    // Wraps the one location in a list; the status check is again left to the list overload.
    return CreateBundleDownloader(std::vector<std::string>{location}, recursiveDownload, downloadingMaxNumber,
                                  failedTryAgain);
}

std::shared_ptr<ResourceDownloaderOperation> PreDownloadContentOperation::CreateBundleDownloader(
    const std::vector<std::string>& locations, bool recursiveDownload, int32_t downloadingMaxNumber,
    int32_t failedTryAgain) {
    // Same guard as in CreateResourceDownloader, so locations are not looked up before the
    // operation has succeeded.
    if (Status() != EOperationStatus::Succeeded) return EmptyDownloader(downloadingMaxNumber, failedTryAgain);
    return NewDownloader(GetDownloadListByLocations(locations, recursiveDownload), downloadingMaxNumber,
                         failedTryAgain);
}

// Passes the caller's two numbers on, so the result has the same type and settings as a filled
// downloader and callers need no separate path for it.
std::shared_ptr<ResourceDownloaderOperation> PreDownloadContentOperation::EmptyDownloader(
    int32_t downloadingMaxNumber, int32_t failedTryAgain) const {
    QelLogger::Warning("PreDownloadContentOperation status is not succeed !");
    return ResourceDownloaderOperation::CreateEmptyDownloader(_impl->PackageName, downloadingMaxNumber, failedTryAgain);
}

}  // namespace qel
