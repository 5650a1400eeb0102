#pragma once
// EasyPackage: the game's update facade over one ResourcePackage. The boot
// code creates one facade per package name, awaits WhenReady() (the package
// brought up offline from the built-in files), then loads by location,
// checks for and downloads an update, or activates a cached version.
//
// Facades live in a process-wide registry keyed by package name and are
// never removed while the process runs (QelLifecycle's shutdown and test
// reset forget them); the package itself belongs to the QelAssets registry. The
// asynchronous methods are coroutines (Task<T>) that resume on the main
// thread after the scheduler pass. Main thread only.
//
// Ordinary failures never throw: results say false or null, the text is in
// LastError(). Create throws std::invalid_argument for an empty name; an
// exception inside the package faults the returned task.
//
// Updates are guarded: PrepareUpdateAsync, StartDownload, CommitUpdateAsync
// and ActivateManifestVersionAsync refuse while another of them runs on the
// same facade, and all of them refuse when the offline start did not
// initialise the package. "LastValidPackageVersion.bytes" names only a
// version that was active with every bundle present.

#include "core/filesystem/IRemoteServices.h"
#include "core/operations/Task.h"
#include "core/resource/AssetHandle.h"
#include "engine/runtime/Object.h"
#include "engine/runtime/Type.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qel {

class IDecryptionServices;
class ResourceDownloaderOperation;
class ResourcePackage;

class EasyPackage : public std::enable_shared_from_this<EasyPackage> {
public:
    // Receives a fraction (0 to 1) and a text; may be empty.
    using ProgressCallback = std::function<void(float, const std::string&)>;

    // Turns the content-server root into download addresses: root + "/" + file name.
    class CdnRemoteServices : public IRemoteServices {
    public:
        explicit CdnRemoteServices(const std::string& url);
        std::string GetRemoteMainURL(const std::string& fileName) override;
        std::string GetRemoteFallbackURL(const std::string& fileName) override;

    private:
        std::string _url;  // without trailing "/"
    };

    // --- Registry ---
    // The first Create for a name decides its settings; later calls return that facade.
    static std::shared_ptr<EasyPackage> Create(const std::string& cdnUrl, const std::string& packageName,
                                               std::shared_ptr<IDecryptionServices> decryption = nullptr,
                                               bool editorSimulate = false);
    static std::shared_ptr<EasyPackage> TryGet(const std::string& packageName);

    EasyPackage(const EasyPackage&) = delete;
    EasyPackage& operator=(const EasyPackage&) = delete;
    ~EasyPackage();

    // --- Readiness ---
    // The offline start; awaitable by any number of coroutines, never faulted.
    // Each call gives its own task, which keeps the facade alive until it has
    // resumed: a reset that forgets the facade meanwhile frees nothing it reads.
    Task<void> WhenReady() const;
    bool IsLocallyAvailable() const;

    // --- Properties ---
    const std::string& LastError() const { return _lastError; }  // empty: none
    bool IsInitDone() const { return _initDone; }
    bool HasBuiltinAssets() const { return _hasBuiltin; }
    const std::string& PackageName() const { return _packageName; }
    const std::string& CdnUrl() const { return _cdnUrl; }
    const std::shared_ptr<ResourcePackage>& UnderlyingPackage() const { return _package; }
    // Empty instead of throwing when the root cannot be determined.
    std::string CacheFolder() const;
    std::string CacheBundleFilesFolder() const;
    std::string BuiltinPackageFolder() const;

    // --- Load and release (one kept handle per location) ---
    std::shared_ptr<engine::Object> Load(const std::string& location);
    template <typename T>
    std::shared_ptr<T> Load(const std::string& location);
    template <typename T>
    Task<std::shared_ptr<T>> LoadAsync(std::string location);
    Task<void> PreLoad(std::vector<std::string> locations, ProgressCallback onProgress = nullptr);
    void Release(const std::string& location);
    void ReleaseAll();

    // --- Update flow ---
    Task<bool> NeedsUpdate(bool force = false);
    Task<void> StartDownload(ProgressCallback onProgress = nullptr, bool force = false, int32_t maxConcurrent = 8,
                             int32_t retry = 3);
    // Unstarted downloader, or null; the caller runs it, then calls CommitUpdateAsync.
    Task<std::shared_ptr<ResourceDownloaderOperation>> PrepareUpdateAsync(int32_t maxConcurrent = 10,
                                                                          int32_t retry = 3);
    Task<void> CommitUpdateAsync();
    bool TryGetAssetsDownloadSize(const std::vector<std::string>& locations, int64_t& totalBytes, int32_t& totalCount);
    std::shared_ptr<ResourceDownloaderOperation> CreateAssetsDownloader(const std::vector<std::string>& locations,
                                                                        int32_t downloadingMaxNumber = 8,
                                                                        int32_t failedTryAgain = 3);
    Task<bool> DownloadAssetsAsync(std::vector<std::string> locations, ProgressCallback onProgress = nullptr,
                                   int32_t downloadingMaxNumber = 8, int32_t failedTryAgain = 3);

    // --- Cached-version activation ---
    // True only when that version is active and needs no download. A switch
    // to another version then releases the kept handles and unloads what is
    // unused, as the update flow does, so no asset of the other version answers.
    Task<bool> ActivateManifestVersionAsync(std::string version, std::vector<std::string> excludeTags = {});
    // The version "LastValidPackageVersion.bytes" records (trimmed), or
    // empty: the one the boot code activates after a restart.
    std::string ReadLastValidPackageVersion();

    // --- Cache settings ---
    // Seconds without a received byte before a bundle download is aborted
    // (and retried), so a stalled server cannot hang StartDownload.
    static constexpr int32_t DefaultDownloadWatchDogSeconds = 30;
    // Tests: the watchdog of facades created afterwards (at least 1).
    static void SetDownloadWatchDogSecondsForTests(int32_t seconds);

private:
    // Forgets every facade; QelLifecycle runs it on shutdown and on the test reset.
    static void ForgetAll();

    EasyPackage(const std::string& cdnUrl, const std::string& packageName,
                std::shared_ptr<IDecryptionServices> decryption, bool editorSimulate);

    // The untyped work behind the typed loads.
    std::shared_ptr<AssetHandle> LoadHandleSync(const std::string& location, const engine::Type* type);
    Task<std::shared_ptr<AssetHandle>> LoadHandleAsync(std::string location, const engine::Type* type);

    Task<void> AwaitReadyAsync();
    Task<void> InitializeAndActivateOfflineAsync();
    static Task<std::string> ReadBuiltinVersionAsync(std::string packageName);
    Task<bool> ActivateRemoteManifestAsync(bool forceRefresh);
    Task<void> RefreshLoadedBundlesAfterDownload();
    // Activates `version` again from the device (built-in when it is the
    // built-in version) after a manifest that must not stay active; logs a failure.
    Task<void> RestoreManifestAsync(std::string version);
    // "" when the active manifest is this package's `version`, else why not.
    std::string CheckActiveManifest(const std::string& version) const;
    void StoreHandle(const std::string& location, const std::shared_ptr<AssetHandle>& handle);
    void CaptureHandleError(const std::string& location, const std::shared_ptr<AssetHandle>& handle);
    bool CheckReadyOrWarnSync();

    std::string CacheManifestFilesFolder() const;
    std::string LastValidPackageVersionFilePath() const;
    bool IsCacheManifestAvailable(const std::string& packageVersion);
    void SaveLastValidPackageVersion(const std::string& packageVersion);
    void DeleteLastValidPackageVersion();
    // Releases the running-update mark when the call ends, also by an exception.
    class UpdateCall {
    public:
        explicit UpdateCall(EasyPackage& owner) : _owner(owner) {}
        UpdateCall(const UpdateCall&) = delete;
        UpdateCall& operator=(const UpdateCall&) = delete;
        ~UpdateCall() { _owner._runningUpdate = nullptr; }

    private:
        EasyPackage& _owner;
    };
    // "" when no other update call runs (the call is marked running), else
    // the refusal, also set as LastError.
    std::string BeginUpdateCall(const char* call);
    std::string RefuseUnlessInitialised(const char* call);

    std::string _cdnUrl;                               // Create; trailing "/" removed
    std::string _packageName;                          // Create; never empty
    std::shared_ptr<IDecryptionServices> _decryption;  // Create; may be null
    bool _editorSimulate = false;                      // Create; nothing depends on it
    std::shared_ptr<ResourcePackage> _package;         // Create; owned by the QelAssets registry
    Task<void> _readyTask;                             // Create; the offline start
    bool _manifestReady = false;                       // set by every activation through the facade
    bool _hasBuiltin = false;                          // offline start
    std::string _builtinVersion;                       // offline start: the built-in version, or empty
    bool _initDone = false;                            // offline start, when it ends
    bool _initSucceeded = false;                       // offline start: the package initialised
    std::string _initError;                            // offline start: why it did not, else empty
    std::string _localVersion;                         // the version last activated here
    std::string _remoteVersion;                        // the server's last reported version
    std::string _lastError;                            // last failure; empty: none
    // location -> kept handle; iterated in insertion order
    std::vector<std::pair<std::string, std::shared_ptr<AssetHandle>>> _handles;
    const char* _runningUpdate = nullptr;  // the update call running, so two never overlap
};

template <typename T>
std::shared_ptr<T> EasyPackage::Load(const std::string& location) {
    const auto handle = LoadHandleSync(location, engine::TypeOf<T>());
    return handle ? handle->template GetAssetObject<T>() : nullptr;
}

template <typename T>
Task<std::shared_ptr<T>> EasyPackage::LoadAsync(std::string location) {
    const auto handle = co_await LoadHandleAsync(std::move(location), engine::TypeOf<T>());
    co_return handle ? handle->template GetAssetObject<T>() : nullptr;
}

}  // namespace qel
