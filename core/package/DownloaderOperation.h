#pragma once
// Fetches a list of bundles through the download operations of their file
// systems: a bounded number at a time, at most one new file per update,
// taken from the end of the list, with update, file-begin, error and finish
// callbacks.
//
// Created unstarted by the play mode (or a factory of a kind) with
// std::make_shared; BeginDownload hands it to the scheduler under its
// package name, which owns it from then on. The file downloads it starts
// are its children, started and updated by it alone. It shares the file
// systems with the package's play mode (SetOwner): once that has gone, the
// downloader aborts what it runs and fails. Main thread only; callbacks run
// inside the scheduler's update.

#include "core/filesystem/FSDownloadFileOperation.h"
#include "core/operations/AsyncOperationBase.h"
#include "core/package/DownloadErrorData.h"
#include "core/package/DownloadFileData.h"
#include "core/package/DownloadFinishData.h"
#include "core/package/DownloadUpdateData.h"
#include "core/resource/BundleInfo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qel {

class DownloaderOperation : public AsyncOperationBase {
public:
    static constexpr int32_t MaxLoaderCount = 64;

    using DownloaderFinishHandler = std::function<void(DownloadFinishData)>;
    using DownloadUpdateHandler = std::function<void(DownloadUpdateData)>;
    using DownloadErrorHandler = std::function<void(DownloadErrorData)>;
    using DownloadFileBeginHandler = std::function<void(DownloadFileData)>;

    // downloadingMaxNumber is clamped to 1..MaxLoaderCount; failedTryAgain
    // goes to every file download, the downloader itself never retries.
    DownloaderOperation(std::string packageName, std::vector<BundleInfo> downloadList, int32_t downloadingMaxNumber,
                        int32_t failedTryAgain);

    // --- Set up before BeginDownload ---
    // The object whose life the downloader's file systems share (the
    // package's play mode): once it has gone (package destroyed or
    // initialised again) the downloader fails at once with a clear text and
    // aborts what it runs; nothing writes into a destroyed file system.
    void SetOwner(std::weak_ptr<const void> owner);
    // A reason the list could not be built (no active manifest...): the
    // downloader fails with it when begun.
    void SetBeginError(std::string error);

    // --- Control ---
    // Only while not begun; a cancelled downloader is never begun.
    void BeginDownload();
    // Stops new starts only; running downloads go on and are counted.
    void PauseDownload() { _isPause = true; }
    void ResumeDownload() { _isPause = false; }
    // Fails with "User cancel." and aborts the running downloads; none of
    // the four download callbacks is called (completion still is, also
    // when it was never begun).
    void CancelDownload();

    // --- Progress ---
    // Totals are fixed at construction; negative sizes count as 0.
    int32_t TotalDownloadCount() const { return _totalDownloadCount; }
    int64_t TotalDownloadBytes() const { return _totalDownloadBytes; }
    // As reported by the last update event.
    int32_t CurrentDownloadCount() const { return _lastDownloadCount; }
    int64_t CurrentDownloadBytes() const { return _lastDownloadBytes; }

    // --- Callbacks (empty by default; set at any time) ---
    DownloaderFinishHandler DownloadFinishCallback;      // once, when it ends by itself (not on cancel)
    DownloadUpdateHandler DownloadUpdateCallback;        // when bytes or the finished count change
    DownloadErrorHandler DownloadErrorCallback;          // once, when it fails through a file
    DownloadFileBeginHandler DownloadFileBeginCallback;  // when a file download starts

protected:
    void InternalStart() override;
    void InternalUpdate() override;
    void InternalAbort() override;
    void InternalFailed() override;

private:
    enum class ESteps { None = 0, Check = 1, Loading = 2, Done = 3 };

    struct RunningDownload {
        std::shared_ptr<FSDownloadFileOperation> Operation;
        std::string BundleName;
        int64_t FileSize = 0;  // at least 0; caps what the download counts
    };
    struct FailedDownload {
        std::string BundleName;
        std::string Error;
    };

    bool IsOwnerGone() const;
    // Updates every running download once, moves the ended ones out and
    // returns the bytes of this update (finished plus running).
    int64_t UpdateDownloads();
    // Starts the last file of the list. When its file system gives no
    // download, the file is recorded as failed and stays in the list.
    void StartNextDownload();
    void AbortDownloads();
    void RaiseFinish(bool succeeded);

    std::string _packageName;
    int32_t _downloadingMaxNumber;
    int32_t _failedTryAgain;
    std::vector<BundleInfo> _bundleInfoList;  // still to start; consumed from its end
    std::vector<RunningDownload> _downloaders;
    std::vector<FailedDownload> _failedList;  // in order of failure
    bool _isPause = false;
    int64_t _lastDownloadBytes = 0;
    int32_t _lastDownloadCount = 0;
    int64_t _cachedDownloadBytes = 0;  // of the downloads that succeeded
    int32_t _cachedDownloadCount = 0;
    ESteps _steps = ESteps::None;
    int32_t _totalDownloadCount = 0;
    int64_t _totalDownloadBytes = 0;
    std::weak_ptr<const void> _owner;  // set by SetOwner
    bool _hasOwner = false;            // an unset weak pointer reads as expired too
    std::string _beginError;           // set by SetBeginError
};

}  // namespace qel
