// The default-package shortcuts of QelAssets: each forwards unchanged.

#include "core/entry/QelAssets.h"

namespace qel {

// DefaultPackage() is looked up anew on each call, so a change of default takes effect with the
// next shortcut. With none set it throws, so a returned false is the package's own answer and
// never stands for a missing default.
bool QelAssets::IsNeedDownloadFromRemote(const std::string& location) {
    return DefaultPackage().IsNeedDownloadFromRemote(location);
}
// The pointer is not checked here; a null assetInfo reaches the package as it is, and the package
// decides what happens.
bool QelAssets::IsNeedDownloadFromRemote(const std::shared_ptr<AssetInfo>& assetInfo) {
    return DefaultPackage().IsNeedDownloadFromRemote(assetInfo);
}
// The tag goes on as a single string, unlike in CreateResourceDownloader below, which wraps it in
// a list. The vector comes back by value, so the caller may sort or trim it freely.
std::vector<std::shared_ptr<AssetInfo>> QelAssets::GetAssetInfos(const std::string& tag) {
    return DefaultPackage().GetAssetInfos(tag);
}
// An empty list is passed on like any other, so its meaning is set by the package.
std::vector<std::shared_ptr<AssetInfo>> QelAssets::GetAssetInfos(const std::vector<std::string>& tags) {
    return DefaultPackage().GetAssetInfos(tags);
}
// Calls the package's overload without a type instead of passing a null type, which leaves the
// choice of a default type to the package.
std::shared_ptr<AssetInfo> QelAssets::GetAssetInfo(const std::string& location) {
    return DefaultPackage().GetAssetInfo(location);
}
// A null type is forwarded too and is not turned into the call without a type.
std::shared_ptr<AssetInfo> QelAssets::GetAssetInfo(const std::string& location, const engine::Type* type) {
    return DefaultPackage().GetAssetInfo(location, type);
}
// Must go to the package's GUID function: GetAssetInfo would accept the same string and treat it
// as a location.
std::shared_ptr<AssetInfo> QelAssets::GetAssetInfoByGUID(const std::string& assetGUID) {
    return DefaultPackage().GetAssetInfoByGUID(assetGUID);
}
std::shared_ptr<AssetInfo> QelAssets::GetAssetInfoByGUID(const std::string& assetGUID, const engine::Type* type) {
    return DefaultPackage().GetAssetInfoByGUID(assetGUID, type);
}
// Even this check needs a default package; without one it throws instead of returning false.
bool QelAssets::CheckLocationValid(const std::string& location) {
    return DefaultPackage().CheckLocationValid(location);
}

// --- Raw files and scenes ---

std::shared_ptr<RawFileHandle> QelAssets::LoadRawFileSync(const std::shared_ptr<AssetInfo>& assetInfo) {
    return DefaultPackage().LoadRawFileSync(assetInfo);
}
// Sync and async raw loads return the same handle type, so code that receives the handle does not
// depend on which form was used.
std::shared_ptr<RawFileHandle> QelAssets::LoadRawFileSync(const std::string& location) {
    return DefaultPackage().LoadRawFileSync(location);
}
// The priority has no default here because the header already gives one; a caller who leaves it
// out arrives with 0.
std::shared_ptr<RawFileHandle> QelAssets::LoadRawFileAsync(const std::shared_ptr<AssetInfo>& assetInfo,
                                                           uint32_t priority) {
    return DefaultPackage().LoadRawFileAsync(assetInfo, priority);
}
std::shared_ptr<RawFileHandle> QelAssets::LoadRawFileAsync(const std::string& location, uint32_t priority) {
    return DefaultPackage().LoadRawFileAsync(location, priority);
}
std::shared_ptr<SceneHandle> QelAssets::LoadSceneSync(const std::string& location, engine::LoadSceneMode sceneMode,
                                                      int32_t physicsMode) {
    // Both mode arguments are always passed, so the package's own defaults, if it has them, play
    // no part and the header's values Single and 0 apply.
    return DefaultPackage().LoadSceneSync(location, sceneMode, physicsMode);
}
std::shared_ptr<SceneHandle> QelAssets::LoadSceneSync(const std::shared_ptr<AssetInfo>& assetInfo,
                                                      engine::LoadSceneMode sceneMode, int32_t physicsMode) {
    return DefaultPackage().LoadSceneSync(assetInfo, sceneMode, physicsMode);
}
std::shared_ptr<SceneHandle> QelAssets::LoadSceneAsync(const std::string& location, engine::LoadSceneMode sceneMode,
                                                       int32_t physicsMode, bool suspendLoad, uint32_t priority) {
    // Keep this argument order in step with the package's signature. physicsMode, suspendLoad and
    // priority convert to one another silently, so a swap would compile and load with the wrong
    // settings.
    return DefaultPackage().LoadSceneAsync(location, sceneMode, physicsMode, suspendLoad, priority);
}
std::shared_ptr<SceneHandle> QelAssets::LoadSceneAsync(const std::shared_ptr<AssetInfo>& assetInfo,
                                                       engine::LoadSceneMode sceneMode, int32_t physicsMode,
                                                       bool suspendLoad, uint32_t priority) {
    // Same order as the location form; only the first argument differs, and its type selects the
    // package's overload.
    return DefaultPackage().LoadSceneAsync(assetInfo, sceneMode, physicsMode, suspendLoad, priority);
}

// --- Assets ---

std::shared_ptr<AssetHandle> QelAssets::LoadAssetSync(const std::shared_ptr<AssetInfo>& assetInfo) {
    return DefaultPackage().LoadAssetSync(assetInfo);
}
std::shared_ptr<AssetHandle> QelAssets::LoadAssetSync(const std::string& location, const engine::Type* type) {
    // The type travels as a runtime pointer here, whereas the header's template names it at
    // compile time; both end in the package's LoadAssetSync.
    return DefaultPackage().LoadAssetSync(location, type);
}
std::shared_ptr<AssetHandle> QelAssets::LoadAssetSync(const std::string& location) {
    // No template argument is given, so this reaches the package's plain overload and not its
    // typed template.
    return DefaultPackage().LoadAssetSync(location);
}
std::shared_ptr<AssetHandle> QelAssets::LoadAssetAsync(const std::shared_ptr<AssetInfo>& assetInfo, uint32_t priority) {
    return DefaultPackage().LoadAssetAsync(assetInfo, priority);
}
std::shared_ptr<AssetHandle> QelAssets::LoadAssetAsync(const std::string& location, const engine::Type* type,
                                                       uint32_t priority) {
    // The type must stay second and the priority third, as the package's other overload expects a
    // priority in second place.
    return DefaultPackage().LoadAssetAsync(location, type, priority);
}
std::shared_ptr<AssetHandle> QelAssets::LoadAssetAsync(const std::string& location, uint32_t priority) {
    // priority is a uint32_t variable, not a literal, so it cannot convert to a type pointer even
    // when it holds 0. The call therefore reaches the overload that takes a priority.
    return DefaultPackage().LoadAssetAsync(location, priority);
}

std::shared_ptr<SubAssetsHandle> QelAssets::LoadSubAssetsSync(const std::shared_ptr<AssetInfo>& assetInfo) {
    return DefaultPackage().LoadSubAssetsSync(assetInfo);
}
std::shared_ptr<SubAssetsHandle> QelAssets::LoadSubAssetsSync(const std::string& location, const engine::Type* type) {
    // SubAssetsHandle and AssetHandle are different types, so forwarding to the wrong load family
    // by mistake would normally fail to compile.
    return DefaultPackage().LoadSubAssetsSync(location, type);
}
std::shared_ptr<SubAssetsHandle> QelAssets::LoadSubAssetsSync(const std::string& location) {
    return DefaultPackage().LoadSubAssetsSync(location);
}
std::shared_ptr<SubAssetsHandle> QelAssets::LoadSubAssetsAsync(const std::shared_ptr<AssetInfo>& assetInfo,
                                                               uint32_t priority) {
    // The AssetInfo form takes no separate type; the info and the priority are all the package
    // receives.
    return DefaultPackage().LoadSubAssetsAsync(assetInfo, priority);
}
std::shared_ptr<SubAssetsHandle> QelAssets::LoadSubAssetsAsync(const std::string& location, const engine::Type* type,
                                                               uint32_t priority) {
    return DefaultPackage().LoadSubAssetsAsync(location, type, priority);
}
std::shared_ptr<SubAssetsHandle> QelAssets::LoadSubAssetsAsync(const std::string& location, uint32_t priority) {
    // Resolves to the package's priority overload for the same reason as in LoadAssetAsync: a
    // variable never counts as a null pointer.
    return DefaultPackage().LoadSubAssetsAsync(location, priority);
}

std::shared_ptr<AllAssetsHandle> QelAssets::LoadAllAssetsSync(const std::shared_ptr<AssetInfo>& assetInfo) {
    return DefaultPackage().LoadAllAssetsSync(assetInfo);
}
std::shared_ptr<AllAssetsHandle> QelAssets::LoadAllAssetsSync(const std::string& location, const engine::Type* type) {
    // Location and type are handed over untouched, so an empty location is judged by the package,
    // not here.
    return DefaultPackage().LoadAllAssetsSync(location, type);
}
std::shared_ptr<AllAssetsHandle> QelAssets::LoadAllAssetsSync(const std::string& location) {
    return DefaultPackage().LoadAllAssetsSync(location);
}
std::shared_ptr<AllAssetsHandle> QelAssets::LoadAllAssetsAsync(const std::shared_ptr<AssetInfo>& assetInfo,
                                                               uint32_t priority) {
    return DefaultPackage().LoadAllAssetsAsync(assetInfo, priority);
}
std::shared_ptr<AllAssetsHandle> QelAssets::LoadAllAssetsAsync(const std::string& location, const engine::Type* type,
                                                               uint32_t priority) {
    // All three values are passed explicitly; a caller who gave only location and type arrives
    // here with priority 0 from the header.
    return DefaultPackage().LoadAllAssetsAsync(location, type, priority);
}
std::shared_ptr<AllAssetsHandle> QelAssets::LoadAllAssetsAsync(const std::string& location, uint32_t priority) {
    return DefaultPackage().LoadAllAssetsAsync(location, priority);
}

// --- Downloaders, unpackers, importers ---

std::shared_ptr<ResourceDownloaderOperation> QelAssets::CreateResourceDownloader(int32_t downloadingMaxNumber,
                                                                                 int32_t failedTryAgain) {
    // The {} gives the package's third parameter its empty or default value. It is written out
    // because this package call takes three arguments, while the shortcut offers just the two
    // numbers.
    return DefaultPackage().CreateResourceDownloader(downloadingMaxNumber, failedTryAgain, {});
}
std::shared_ptr<ResourceDownloaderOperation> QelAssets::CreateResourceDownloader(const std::string& tag,
                                                                                 int32_t downloadingMaxNumber,
                                                                                 int32_t failedTryAgain) {
    // The single tag becomes a list of one, so "ui" gives the same package call as the list form
    // with {"ui"}. An empty tag becomes a list holding one empty string, which is not the same as
    // an empty list.
    return DefaultPackage().CreateResourceDownloader(std::vector<std::string>{tag}, downloadingMaxNumber,
                                                     failedTryAgain);
}
std::shared_ptr<ResourceDownloaderOperation> QelAssets::CreateResourceDownloader(const std::vector<std::string>& tags,
                                                                                 int32_t downloadingMaxNumber,
                                                                                 int32_t failedTryAgain) {
    // Both the tag form and this one end in this package overload, so a change to its signature
    // affects both.
    return DefaultPackage().CreateResourceDownloader(tags, downloadingMaxNumber, failedTryAgain);
}
std::shared_ptr<ResourceDownloaderOperation> QelAssets::CreateBundleDownloader(const std::string& location,
                                                                               int32_t downloadingMaxNumber,
                                                                               int32_t failedTryAgain) {
    // Unlike the tag above, the location is not wrapped in a list; the package has its own
    // overload for a single one.
    return DefaultPackage().CreateBundleDownloader(location, downloadingMaxNumber, failedTryAgain);
}
std::shared_ptr<ResourceDownloaderOperation> QelAssets::CreateBundleDownloader(
    const std::vector<std::string>& locations, int32_t downloadingMaxNumber, int32_t failedTryAgain) {
    return DefaultPackage().CreateBundleDownloader(locations, downloadingMaxNumber, failedTryAgain);
}
std::shared_ptr<ResourceDownloaderOperation> QelAssets::CreateBundleDownloader(
    const std::shared_ptr<AssetInfo>& assetInfo, int32_t downloadingMaxNumber, int32_t failedTryAgain) {
    return DefaultPackage().CreateBundleDownloader(assetInfo, downloadingMaxNumber, failedTryAgain);
}
std::shared_ptr<ResourceDownloaderOperation> QelAssets::CreateBundleDownloader(
    const std::vector<std::shared_ptr<AssetInfo>>& assetInfos, int32_t downloadingMaxNumber, int32_t failedTryAgain) {
    // The list is passed by reference without looking at its elements, so null entries or
    // duplicates are left for the package to handle.
    return DefaultPackage().CreateBundleDownloader(assetInfos, downloadingMaxNumber, failedTryAgain);
}
std::shared_ptr<ResourceUnpackerOperation> QelAssets::CreateResourceUnpacker(int32_t unpackingMaxNumber,
                                                                             int32_t failedTryAgain) {
    // Passes just the two numbers; no third argument is needed here, in contrast to the downloader
    // without tags.
    return DefaultPackage().CreateResourceUnpacker(unpackingMaxNumber, failedTryAgain);
}
std::shared_ptr<ResourceUnpackerOperation> QelAssets::CreateResourceUnpacker(const std::string& tag,
                                                                             int32_t unpackingMaxNumber,
                                                                             int32_t failedTryAgain) {
    // The tag goes on as a plain string, since the package's unpacker has an overload for it.
    return DefaultPackage().CreateResourceUnpacker(tag, unpackingMaxNumber, failedTryAgain);
}
std::shared_ptr<ResourceUnpackerOperation> QelAssets::CreateResourceUnpacker(const std::vector<std::string>& tags,
                                                                             int32_t unpackingMaxNumber,
                                                                             int32_t failedTryAgain) {
    return DefaultPackage().CreateResourceUnpacker(tags, unpackingMaxNumber, failedTryAgain);
}
std::shared_ptr<ResourceImporterOperation> QelAssets::CreateResourceImporter(const std::vector<std::string>& filePaths,
                                                                             int32_t importerMaxNumber,
                                                                             int32_t failedTryAgain) {
    // The paths are neither opened nor checked here; the package receives the list together with
    // both limits.
    return DefaultPackage().CreateResourceImporter(filePaths, importerMaxNumber, failedTryAgain);
}

}  // namespace qel
