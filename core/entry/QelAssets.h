/*
 * Static functions work on one process-wide state, so callers hold no object of this class. The
 * usual order is Initialize, CreatePackage, initialising that package, then SetDefaultPackage.
 * From then on the shortcuts reach the package through DefaultPackage(), which either yields a
 * usable reference or throws, so no shortcut needs a null check of its own. The plain shortcuts
 * are defined in a source file, while the templates stay here because callers instantiate them.
 * QelLifecycle calls Destroy at shutdown, before it resets the scheduler and the logger.
 */
#pragma once
// The front door of the asset system: initialises it once (logger, the
// persistent "[QelAssets]" driver object, the scheduler), runs the
// scheduler once per frame through the driver, sets the time slice, runs
// the game's own operations, and tears everything down. It also keeps the
// registry of resource packages (in creation order; it owns them) and the
// default package that the shortcuts below forward to. Main thread only.

#include "core/diagnostics/DebugReport.h"
#include "core/operations/GameAsyncOperation.h"
#include "core/package/ResourcePackage.h"
#include "core/utility/ILogger.h"
#include "core/web/NativeWebRequestDelegate.h"
#include "engine/runtime/Object.h"
#include "engine/runtime/Type.h"
#include "engine/scene/LoadSceneParameters.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qel {

class QelAssets {
public:
    // --- Life cycle ---
    static bool IsInitialized();
    // With no argument the logger is null. QelLifecycle also sets the logger back to null as the
    // last step of its core shutdown, so a logger given here can still receive messages while
    // Destroy runs.
    static void Initialize(std::shared_ptr<ILogger> logger = nullptr);
    // QelLifecycle calls this without asking IsInitialized first, so it has to stay callable when
    // Initialize never ran.
    static void Destroy();

    // --- Scheduling ---
    static void StartOperation(const std::shared_ptr<GameAsyncOperation>& operation);
    static void SetOperationSystemMaxTimeSlice(int64_t milliseconds);

    // --- Package registry ---
    // Throw std::logic_error "QelAssets not initialize !" before Initialize,
    // std::invalid_argument for an empty name or a null package.
    static std::shared_ptr<ResourcePackage> CreatePackage(const std::string& packageName);
    // Same lookup as TryGetPackage apart from the log entry; use the Try form where a missing
    // package is an expected outcome.
    static std::shared_ptr<ResourcePackage> GetPackage(const std::string& packageName);  // logs when missing
    static std::shared_ptr<ResourcePackage> TryGetPackage(const std::string& packageName);
    static bool ContainsPackage(const std::string& packageName);
    // Since the vector is a copy, a caller may create or remove packages while looping over it,
    // and its shared pointers keep a removed package alive until the vector goes.
    static std::vector<std::shared_ptr<ResourcePackage>> GetAllPackages();  // a copy; never throws
    // Removes only a package whose InitializeStatus is None (destroyed or never initialised);
    // true only when it was registered and is now removed.
    static bool RemovePackage(const std::string& packageName);
    // Takes the package itself instead of its name; the same InitializeStatus rule decides whether
    // it may leave the registry.
    static bool RemovePackage(const std::shared_ptr<ResourcePackage>& package);
    static void SetDownloadSystemNativeWebRequest(NativeWebRequestDelegate createDelegate);

    // --- Default package ---
    // The shortcuts throw std::logic_error "Default package is null. Please
    // use SetDefaultPackage !" while none is set.
    static void SetDefaultPackage(std::shared_ptr<ResourcePackage> package);
    static bool IsNeedDownloadFromRemote(const std::string& location);
    static bool IsNeedDownloadFromRemote(const std::shared_ptr<AssetInfo>& assetInfo);
    static std::vector<std::shared_ptr<AssetInfo>> GetAssetInfos(const std::string& tag);
    // Takes several tags in one call; how they combine is decided by the package, not here.
    static std::vector<std::shared_ptr<AssetInfo>> GetAssetInfos(const std::vector<std::string>& tags);
    static std::shared_ptr<AssetInfo> GetAssetInfo(const std::string& location);
    // The type is a plain pointer that passes no ownership, here and in the other overloads that
    // take one.
    static std::shared_ptr<AssetInfo> GetAssetInfo(const std::string& location, const engine::Type* type);
    // A GUID and a location are both plain strings, so the compiler cannot catch one passed for
    // the other; only the function name tells them apart.
    static std::shared_ptr<AssetInfo> GetAssetInfoByGUID(const std::string& assetGUID);
    static std::shared_ptr<AssetInfo> GetAssetInfoByGUID(const std::string& assetGUID, const engine::Type* type);
    static bool CheckLocationValid(const std::string& location);

    static std::shared_ptr<RawFileHandle> LoadRawFileSync(const std::shared_ptr<AssetInfo>& assetInfo);
    static std::shared_ptr<RawFileHandle> LoadRawFileSync(const std::string& location);
    // Default arguments are written only in this header. The definitions must not repeat them, or
    // the code stops compiling.
    static std::shared_ptr<RawFileHandle> LoadRawFileAsync(const std::shared_ptr<AssetInfo>& assetInfo,
                                                           uint32_t priority = 0);
    static std::shared_ptr<RawFileHandle> LoadRawFileAsync(const std::string& location, uint32_t priority = 0);

    // The sync scene forms have no suspendLoad or priority parameter; only the async forms offer
    // those two.
    static std::shared_ptr<SceneHandle> LoadSceneSync(const std::string& location,
                                                      engine::LoadSceneMode sceneMode = engine::LoadSceneMode::Single,
                                                      int32_t physicsMode = 0);
    static std::shared_ptr<SceneHandle> LoadSceneSync(const std::shared_ptr<AssetInfo>& assetInfo,
                                                      engine::LoadSceneMode sceneMode = engine::LoadSceneMode::Single,
                                                      int32_t physicsMode = 0);
    // suspendLoad stands before priority, and an integer converts silently to bool.
    // LoadSceneAsync(location, mode, 0, 50) therefore means suspendLoad = true with priority still
    // 100; a call that sets the priority must spell out suspendLoad as well. The default of 100
    // also differs from the 0 used by the other async loads.
    static std::shared_ptr<SceneHandle> LoadSceneAsync(const std::string& location,
                                                       engine::LoadSceneMode sceneMode = engine::LoadSceneMode::Single,
                                                       int32_t physicsMode = 0, bool suspendLoad = false,
                                                       uint32_t priority = 100);
    static std::shared_ptr<SceneHandle> LoadSceneAsync(const std::shared_ptr<AssetInfo>& assetInfo,
                                                       engine::LoadSceneMode sceneMode = engine::LoadSceneMode::Single,
                                                       int32_t physicsMode = 0, bool suspendLoad = false,
                                                       uint32_t priority = 100);

    static std::shared_ptr<AssetHandle> LoadAssetSync(const std::shared_ptr<AssetInfo>& assetInfo);
    static std::shared_ptr<AssetHandle> LoadAssetSync(const std::string& location, const engine::Type* type);
    static std::shared_ptr<AssetHandle> LoadAssetSync(const std::string& location);
    // TObject appears in no parameter, so it cannot be deduced. LoadAssetSync(location) picks the
    // plain overload above, and LoadAssetSync<TObject>(location) picks this one.
    template <typename TObject>
    static std::shared_ptr<AssetHandle> LoadAssetSync(const std::string& location) {
        // DefaultPackage() runs first, so with no default set this throws before the package's
        // template is entered.
        return DefaultPackage().LoadAssetSync<TObject>(location);
    }
    static std::shared_ptr<AssetHandle> LoadAssetAsync(const std::shared_ptr<AssetInfo>& assetInfo,
                                                       uint32_t priority = 0);
    // To give a priority together with a type, pass it third; the second position belongs to the
    // type here.
    static std::shared_ptr<AssetHandle> LoadAssetAsync(const std::string& location, const engine::Type* type,
                                                       uint32_t priority = 0);
    // A literal 0 as second argument fits both the type pointer and the priority, which makes the
    // call ambiguous. Writing 0u matches uint32_t exactly and selects this overload; a nonzero
    // literal such as 5 can only be a priority.
    static std::shared_ptr<AssetHandle> LoadAssetAsync(const std::string& location, uint32_t priority = 0);
    template <typename TObject>
    static std::shared_ptr<AssetHandle> LoadAssetAsync(const std::string& location, uint32_t priority = 0) {
        // The priority travels on unchanged, and TObject must be named again because the package's
        // template cannot deduce it from these arguments either.
        return DefaultPackage().LoadAssetAsync<TObject>(location, priority);
    }

    // Same three ways to name the target as LoadAssetSync, but the result is a SubAssetsHandle,
    // which is a separate handle type.
    static std::shared_ptr<SubAssetsHandle> LoadSubAssetsSync(const std::shared_ptr<AssetInfo>& assetInfo);
    static std::shared_ptr<SubAssetsHandle> LoadSubAssetsSync(const std::string& location, const engine::Type* type);
    static std::shared_ptr<SubAssetsHandle> LoadSubAssetsSync(const std::string& location);
    template <typename TObject>
    static std::shared_ptr<SubAssetsHandle> LoadSubAssetsSync(const std::string& location) {
        return DefaultPackage().LoadSubAssetsSync<TObject>(location);
    }
    static std::shared_ptr<SubAssetsHandle> LoadSubAssetsAsync(const std::shared_ptr<AssetInfo>& assetInfo,
                                                               uint32_t priority = 0);
    static std::shared_ptr<SubAssetsHandle> LoadSubAssetsAsync(const std::string& location, const engine::Type* type,
                                                               uint32_t priority = 0);
    static std::shared_ptr<SubAssetsHandle> LoadSubAssetsAsync(const std::string& location, uint32_t priority = 0);
    // As with the other templates, an explicit type argument is what selects this overload;
    // without it the call goes to the plain one, with the same location and priority.
    template <typename TObject>
    static std::shared_ptr<SubAssetsHandle> LoadSubAssetsAsync(const std::string& location, uint32_t priority = 0) {
        return DefaultPackage().LoadSubAssetsAsync<TObject>(location, priority);
    }

    // Mirrors the two families above with AllAssetsHandle as result. A new parameter in one family
    // usually means the same change in its sync, async and template forms.
    static std::shared_ptr<AllAssetsHandle> LoadAllAssetsSync(const std::shared_ptr<AssetInfo>& assetInfo);
    static std::shared_ptr<AllAssetsHandle> LoadAllAssetsSync(const std::string& location, const engine::Type* type);
    static std::shared_ptr<AllAssetsHandle> LoadAllAssetsSync(const std::string& location);
    template <typename TObject>
    static std::shared_ptr<AllAssetsHandle> LoadAllAssetsSync(const std::string& location) {
        return DefaultPackage().LoadAllAssetsSync<TObject>(location);
    }
    static std::shared_ptr<AllAssetsHandle> LoadAllAssetsAsync(const std::shared_ptr<AssetInfo>& assetInfo,
                                                               uint32_t priority = 0);
    static std::shared_ptr<AllAssetsHandle> LoadAllAssetsAsync(const std::string& location, const engine::Type* type,
                                                               uint32_t priority = 0);
    static std::shared_ptr<AllAssetsHandle> LoadAllAssetsAsync(const std::string& location, uint32_t priority = 0);
    // The body needs the full ResourcePackage definition wherever it is compiled, which is why
    // this header includes ResourcePackage.h.
    template <typename TObject>
    static std::shared_ptr<AllAssetsHandle> LoadAllAssetsAsync(const std::string& location, uint32_t priority = 0) {
        return DefaultPackage().LoadAllAssetsAsync<TObject>(location, priority);
    }

    // Both numbers are int32_t, so swapping them compiles: CreateResourceDownloader(10, 3) means
    // downloadingMaxNumber 10 and failedTryAgain 3. The same order holds in all the create
    // functions below.
    static std::shared_ptr<ResourceDownloaderOperation> CreateResourceDownloader(int32_t downloadingMaxNumber,
                                                                                 int32_t failedTryAgain);
    // Limits the request to one tag; the definition turns it into a one-element list, so it ends
    // in the same package call as the list form.
    static std::shared_ptr<ResourceDownloaderOperation> CreateResourceDownloader(const std::string& tag,
                                                                                 int32_t downloadingMaxNumber,
                                                                                 int32_t failedTryAgain);
    static std::shared_ptr<ResourceDownloaderOperation> CreateResourceDownloader(const std::vector<std::string>& tags,
                                                                                 int32_t downloadingMaxNumber,
                                                                                 int32_t failedTryAgain);
    // Selects by location or AssetInfo, where the resource downloaders above select by tag or take
    // no selection at all.
    static std::shared_ptr<ResourceDownloaderOperation> CreateBundleDownloader(const std::string& location,
                                                                               int32_t downloadingMaxNumber,
                                                                               int32_t failedTryAgain);
    static std::shared_ptr<ResourceDownloaderOperation> CreateBundleDownloader(
        const std::vector<std::string>& locations, int32_t downloadingMaxNumber, int32_t failedTryAgain);
    static std::shared_ptr<ResourceDownloaderOperation> CreateBundleDownloader(
        const std::shared_ptr<AssetInfo>& assetInfo, int32_t downloadingMaxNumber, int32_t failedTryAgain);
    static std::shared_ptr<ResourceDownloaderOperation> CreateBundleDownloader(
        const std::vector<std::shared_ptr<AssetInfo>>& assetInfos, int32_t downloadingMaxNumber,
        int32_t failedTryAgain);
    // Unpackers can be narrowed by tag like the resource downloaders, but have no form that takes
    // locations or AssetInfo.
    static std::shared_ptr<ResourceUnpackerOperation> CreateResourceUnpacker(int32_t unpackingMaxNumber,
                                                                             int32_t failedTryAgain);
    static std::shared_ptr<ResourceUnpackerOperation> CreateResourceUnpacker(const std::string& tag,
                                                                             int32_t unpackingMaxNumber,
                                                                             int32_t failedTryAgain);
    static std::shared_ptr<ResourceUnpackerOperation> CreateResourceUnpacker(const std::vector<std::string>& tags,
                                                                             int32_t unpackingMaxNumber,
                                                                             int32_t failedTryAgain);
    // Works from file paths, so there is no form by tag or without a selection.
    static std::shared_ptr<ResourceImporterOperation> CreateResourceImporter(const std::vector<std::string>& filePaths,
                                                                             int32_t importerMaxNumber,
                                                                             int32_t failedTryAgain);

    // --- Within the asset system ---
    // A diagnostics sample: the engine's frame number and every registered
    // package's debug data, in registry order (none before Initialize).
    static DebugReport GetDebugReport();
    // QelAssetsDriver::Update calls this each time the engine updates the component, so game code
    // has no need to call it.
    static void Update();
    static void ClearAllPackageOperation();
    static std::shared_ptr<engine::GameObject> Driver();
    // Tests: forgets the registry and the default package even when not initialised.
    static void ResetPackagesForTests();

private:
    // Returns a reference, which gives the caller no ownership. Use it within the one call and do
    // not store it, because SetDefaultPackage can put another package in its place.
    static ResourcePackage& DefaultPackage();  // throws while none is set
};

}  // namespace qel
