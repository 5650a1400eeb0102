// The update flow against the content server: version check, remote
// activation, download with progress texts, commit and refresh, and
// downloads by location.
#include "core/manifest/PackageDetails.h"
#include "core/package/ClearCacheFilesOperation.h"
#include "core/package/DownloadFileData.h"
#include "core/package/DownloadUpdateData.h"
#include "core/package/RequestPackageVersionOperation.h"
#include "core/package/ResourceDownloaderOperation.h"
#include "core/package/ResourcePackage.h"
#include "core/package/UpdatePackageManifestOperation.h"
#include "core/resource/UnloadUnusedAssetsOperation.h"
#include "core/utility/QelLogger.h"
#include "core/utility/StringUtility.h"
#include "facade/EasyPackage.h"

#include <optional>

namespace qel {

namespace {
constexpr int32_t VersionRequestTimeout = 60;
constexpr int32_t ManifestRequestTimeout = 60;

// The downloader's update text; plain integers, two spaces before the bytes.
std::string UpdateText(const DownloadUpdateData& data) {
    // With 3 of 10 files and 2048 of 8192 bytes this reads "downloading 3/10  2048/8192 bytes".
    return StringUtility::Format("downloading {0}/{1}  {2}/{3} bytes",
                                 {std::to_string(data.CurrentDownloadCount), std::to_string(data.TotalDownloadCount),
                                  std::to_string(data.CurrentDownloadBytes), std::to_string(data.TotalDownloadBytes)});
}
}  // namespace

// Stores the server's answer in _remoteVersion, which a later StartDownload reuses without asking
// again. It changes no manifest and downloads nothing.
Task<bool> EasyPackage::NeedsUpdate(bool force) {
    const auto self = shared_from_this();  // alive across the awaits
    co_await AwaitReadyAsync();
    const auto request = _package->RequestPackageVersionAsync(true, VersionRequestTimeout);
    co_await *request;
    if (request->Status() != EOperationStatus::Succeeded) {
        _lastError = "RequestPackageVersion failed: " + request->Error();
        QelLogger::Error(_lastError);
        // With no answer from the server, force alone decides; the failure itself is found in
        // _lastError.
        co_return force;
    }
    _remoteVersion = request->PackageVersion();
    // The version of the loaded manifest takes precedence; _localVersion serves only while none is
    // loaded.
    const std::string local = _package->IsManifestLoaded() ? _package->GetPackageVersion() : _localVersion;
    // Versions are compared for difference and not for order, so a server that goes back from 1.3
    // to 1.2 also counts as an update.
    co_return force || local.empty() || _remoteVersion != local;
}

// Shared by StartDownload and PrepareUpdateAsync, which make the BeginUpdateCall and readiness
// checks first; this method does neither. On false the reason is in _lastError.
Task<bool> EasyPackage::ActivateRemoteManifestAsync(bool forceRefresh) {
    const auto self = shared_from_this();
    // Without forceRefresh a version found earlier is reused, so what gets activated is the
    // version NeedsUpdate reported, even if the server has moved on since.
    if (forceRefresh || _remoteVersion.empty()) {
        const auto request = _package->RequestPackageVersionAsync(true, VersionRequestTimeout);
        co_await *request;
        if (request->Status() != EOperationStatus::Succeeded) {
            _lastError = "RequestPackageVersion failed: " + request->Error();
            QelLogger::Error(_lastError);
            co_return false;
        }
        _remoteVersion = request->PackageVersion();
    }
    // Read before the update, since afterwards the package would name the new manifest.
    const std::string previous = _package->IsManifestLoaded() ? _package->GetPackageVersion() : std::string{};
    const auto update = _package->UpdatePackageManifestAsync(_remoteVersion, ManifestRequestTimeout);
    co_await *update;
    if (update->Status() != EOperationStatus::Succeeded) {
        _lastError = "UpdatePackageManifest failed: " + update->Error();
        QelLogger::Error(_lastError);
        co_return false;
    }
    // The package accepts any manifest it is handed; the facade asked for
    // this package and version, so another one must not stay active.
    if (const std::string mismatch = CheckActiveManifest(_remoteVersion); !mismatch.empty()) {
        _lastError = "UpdatePackageManifest failed: " + mismatch;
        QelLogger::Error(_lastError);
        if (!previous.empty()) co_await RestoreManifestAsync(previous);
        co_return false;
    }
    // From here _localVersion names the active version, whose bundles may still be missing.
    // Completeness is recorded separately, by SaveLastValidPackageVersion.
    _localVersion = _remoteVersion;
    _lastError.clear();
    _manifestReady = true;
    co_return true;
}

// Runs the whole update in one call: activate the remote manifest, optionally clear the cache,
// download, record the version, then drop what was loaded before. There is no result value; each
// early end reports its reason through onProgress.
Task<void> EasyPackage::StartDownload(ProgressCallback onProgress, bool force, int32_t maxConcurrent, int32_t retry) {
    const auto self = shared_from_this();
    // Capturing by reference works across the awaits because onProgress is a coroutine parameter
    // and lives in the frame. An empty callback turns each report into nothing.
    const auto report = [&onProgress](float progress, const std::string& text) {
        if (onProgress) onProgress(progress, text);
    };
    if (const std::string refusal = BeginUpdateCall("StartDownload"); !refusal.empty()) {
        report(0.0f, refusal);
        co_return;
    }
    UpdateCall call(*this);
    co_await AwaitReadyAsync();
    if (const std::string refusal = RefuseUnlessInitialised("StartDownload"); !refusal.empty()) {
        report(0.0f, refusal);
        co_return;
    }
    if (!co_await ActivateRemoteManifestAsync(false)) {
        report(0.0f, _lastError);
        co_return;
    }
    if (!IsLocallyAvailable()) {
        _lastError = "Package is not valid, cannot start download.";
        report(0.0f, _lastError);
        co_return;
    }
    if (force) {
        // The record goes before the bundles do. In the other order, an interruption during the
        // clear would leave it naming a version whose files are gone.
        DeleteLastValidPackageVersion();
        report(0.0f, "force: clearing cached bundle files ...");
        const auto clear = _package->ClearCacheFilesAsync(EFileClearMode::ClearAllBundleFiles);
        co_await *clear;
        if (clear->Status() != EOperationStatus::Succeeded) {
            _lastError = "Clear cached bundle files failed: " + clear->Error();
            report(0.0f, _lastError);
            co_return;
        }
    }

    // Created after the clear, so that the files just removed are counted as missing.
    const auto downloader = _package->CreateResourceDownloader(maxConcurrent, retry);
    if (downloader->TotalDownloadCount() == 0) {
        // Nothing to fetch still means a complete version, so it is recorded and refreshed just as
        // after a download.
        SaveLastValidPackageVersion(_localVersion);
        co_await RefreshLoadedBundlesAfterDownload();
        report(1.0f, force ? "Already up to date (0 files; builtin 已含全部，需版本/内容不同才会下载)"
                           : "Already up to date (0 files)");
        co_return;
    }

    std::string saveDir = CacheBundleFilesFolder();
    if (saveDir.empty()) saveDir = "(unknown cache root)";
    if (onProgress) {
        // The downloader is held weakly: it holds these callbacks.
        std::weak_ptr<ResourceDownloaderOperation> weak = downloader;
        // The callback holds its own copies of onProgress and saveDir. The report helper would not
        // do here, as it refers into this coroutine's frame.
        downloader->DownloadFileBeginCallback = [onProgress, weak, saveDir](const DownloadFileData& data) {
            const auto op = weak.lock();
            onProgress(op ? op->Progress() : 0.0f,
                       StringUtility::Format("begin: {0} ({1} bytes) -> save under: {2}", data.FileName,
                                             std::to_string(data.FileSize), saveDir));
        };
        downloader->DownloadUpdateCallback = [onProgress](const DownloadUpdateData& data) {
            onProgress(data.Progress, UpdateText(data));
        };
    }
    // Started only after the callbacks are set, so they can see the first file begin.
    downloader->BeginDownload();
    co_await *downloader;
    if (downloader->Status() != EOperationStatus::Succeeded) {
        // The last-valid file keeps naming the previous complete version.
        _lastError = "Download failed: " + downloader->Error();
        report(downloader->Progress(), _lastError);
        co_return;
    }
    // Reached only when all downloads succeeded, so the restart point never moves to a version
    // that failed here.
    SaveLastValidPackageVersion(_localVersion);
    co_await RefreshLoadedBundlesAfterDownload();
    _lastError.clear();
    report(1.0f, "Download complete");
}

// First half of a two-part update: the new manifest is activated and the downloader is handed back
// unstarted. The caller runs it and then calls CommitUpdateAsync. The UpdateCall object ends with
// this coroutine, so it does not span the caller's download. A null result means failure, while a
// downloader with a count of zero means nothing is missing.
Task<std::shared_ptr<ResourceDownloaderOperation>> EasyPackage::PrepareUpdateAsync(int32_t maxConcurrent,
                                                                                   int32_t retry) {
    const auto self = shared_from_this();
    if (!BeginUpdateCall("PrepareUpdateAsync").empty()) co_return nullptr;
    UpdateCall call(*this);
    co_await AwaitReadyAsync();
    if (!RefuseUnlessInitialised("PrepareUpdateAsync").empty()) co_return nullptr;
    // Asks the server anew each time, unlike StartDownload, which accepts a version found earlier.
    if (!co_await ActivateRemoteManifestAsync(true)) co_return nullptr;
    if (!IsLocallyAvailable()) {
        _lastError = "Package is not valid, cannot prepare download.";
        QelLogger::Error(_lastError);
        co_return nullptr;
    }
    auto downloader = _package->CreateResourceDownloader(maxConcurrent, retry);
    // A complete version is recorded right away, but the refresh of loaded bundles is left to
    // CommitUpdateAsync.
    if (downloader->TotalDownloadCount() == 0) SaveLastValidPackageVersion(_localVersion);
    co_return downloader;
}

// Second half of the update begun by PrepareUpdateAsync. It checks the state itself and does not
// rely on the caller having finished the download; a refusal leaves the last-valid record
// untouched.
Task<void> EasyPackage::CommitUpdateAsync() {
    const auto self = shared_from_this();
    if (!BeginUpdateCall("CommitUpdateAsync").empty()) co_return;
    UpdateCall call(*this);
    if (!RefuseUnlessInitialised("CommitUpdateAsync").empty()) co_return;
    // Only a version that is active and complete becomes the restart point.
    const std::string active = _package->IsManifestLoaded() ? _package->GetPackageVersion() : std::string{};
    // The empty test matters: with no manifest loaded and nothing prepared, both strings would be
    // empty and would compare equal.
    if (_localVersion.empty() || active != _localVersion) {
        _lastError = "CommitUpdateAsync refused: the active version (" + active + ") is not the prepared one (" +
                     _localVersion + ").";
        QelLogger::Warning(_lastError);
        co_return;
    }
    // Used only to count what is still absent; it is never started.
    const auto missing = _package->CreateResourceDownloader(1, 0);
    if (missing->TotalDownloadCount() != 0) {
        _lastError = "CommitUpdateAsync refused: " + std::to_string(missing->TotalDownloadCount()) + " files (" +
                     std::to_string(missing->TotalDownloadBytes()) + " bytes) of version " + active +
                     " are still missing.";
        QelLogger::Warning(_lastError);
        co_return;
    }
    SaveLastValidPackageVersion(_localVersion);
    co_await RefreshLoadedBundlesAfterDownload();
}

// An empty string means the active manifest matches; otherwise the text is the reason. Both name
// and version must agree, so the right version of another package is refused too.
std::string EasyPackage::CheckActiveManifest(const std::string& version) const {
    const PackageDetails details = _package->GetPackageDetails();
    if (details.PackageName == _packageName && details.PackageVersion == version) return {};
    return "the manifest is of package " + details.PackageName + " version " + details.PackageVersion + ", not of " +
           _packageName + " version " + version + " !";
}

// Puts an earlier version back after a failed switch, from the built-in files when it is the
// built-in version and from the cache otherwise. A failure is only logged, and _localVersion and
// _manifestReady are not touched. The version is taken by value so that it outlives the caller's
// string.
Task<void> EasyPackage::RestoreManifestAsync(std::string version) {
    const auto self = shared_from_this();
    const auto back =
        _package->UpdateLocalPackageManifestAsync(version, !_builtinVersion.empty() && version == _builtinVersion);
    co_await *back;
    if (back->Status() != EOperationStatus::Succeeded)
        QelLogger::Warning("[EasyPackage] reactivate version " + version + " failed: " + back->Error());
}

Task<void> EasyPackage::RefreshLoadedBundlesAfterDownload() {
    const auto self = shared_from_this();
    // Our own handles are released first, because the unload after it is for assets no longer in
    // use.
    ReleaseAll();
    const auto unload = _package->UnloadUnusedAssetsAsync(20);
    co_await *unload;
    if (unload->Status() != EOperationStatus::Succeeded)
        QelLogger::Warning("[EasyPackage] unload old providers/loaders after download failed: " + unload->Error());
}

// False means the question could not be answered; true with zeros means nothing is missing or no
// locations were given. Both totals are cleared first, so they are defined on failure too.
bool EasyPackage::TryGetAssetsDownloadSize(const std::vector<std::string>& locations, int64_t& totalBytes,
                                           int32_t& totalCount) {
    totalBytes = 0;
    totalCount = 0;
    if (!CheckReadyOrWarnSync() || !IsLocallyAvailable()) {
        _lastError = "Package is not valid, cannot query download size.";
        QelLogger::Warning(_lastError);
        return false;
    }
    if (locations.empty()) return true;
    const auto downloader = _package->CreateBundleDownloader(locations, 1, 0);
    totalBytes = downloader->TotalDownloadBytes();
    totalCount = downloader->TotalDownloadCount();
    return true;
}

// The downloader is returned unstarted, with null and _lastError set when the package is not
// usable.
std::shared_ptr<ResourceDownloaderOperation> EasyPackage::CreateAssetsDownloader(
    const std::vector<std::string>& locations, int32_t downloadingMaxNumber, int32_t failedTryAgain) {
    if (CheckReadyOrWarnSync() && IsLocallyAvailable())
        return _package->CreateBundleDownloader(locations, downloadingMaxNumber, failedTryAgain);
    _lastError = "Package is not valid, cannot create downloader.";
    QelLogger::Warning(_lastError);
    return nullptr;
}

// Fetches the bundles for some locations of the active manifest. It neither records a last-valid
// version nor refreshes loaded bundles, as the version does not change. The locations are taken by
// value, since the coroutine may outlive the caller's list.
Task<bool> EasyPackage::DownloadAssetsAsync(std::vector<std::string> locations, ProgressCallback onProgress,
                                            int32_t downloadingMaxNumber, int32_t failedTryAgain) {
    const auto self = shared_from_this();
    co_await AwaitReadyAsync();
    const auto downloader = CreateAssetsDownloader(locations, downloadingMaxNumber, failedTryAgain);
    // CreateAssetsDownloader has already logged the refusal and set _lastError, so it is only
    // passed on here.
    if (!downloader) {
        if (onProgress) onProgress(0.0f, _lastError);
        co_return false;
    }
    if (downloader->TotalDownloadCount() == 0) {
        _lastError.clear();
        if (onProgress) onProgress(1.0f, "Already downloaded (0 files)");
        co_return true;
    }
    if (onProgress)
        downloader->DownloadUpdateCallback = [onProgress](const DownloadUpdateData& data) {
            onProgress(data.Progress, UpdateText(data));
        };
    downloader->BeginDownload();
    co_await *downloader;
    if (downloader->Status() != EOperationStatus::Succeeded) {
        _lastError = "DownloadAssets failed: " + downloader->Error();
        QelLogger::Error(_lastError);
        if (onProgress) onProgress(downloader->Progress(), _lastError);
        co_return false;
    }
    _lastError.clear();
    if (onProgress) onProgress(1.0f, "Download complete");
    co_return true;
}

}  // namespace qel
