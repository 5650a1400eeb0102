#pragma once
// Base of the cache's file downloaders: fetches one bundle file into the
// cache's temp folder (by HTTP, resumable HTTP or from a local file), has
// it verified at High and promoted into the cache on the thread pool, and
// records it.
//
// Owned by the download centre (a child of it, one per file hash) and
// shared with every DownloadPackageBundleOperation that holds it; each
// holder counts itself in RefCount, and the centre aborts a downloader
// nobody holds. Updated by the centre and by every holder, so its steps
// tolerate several updates a frame. Refers to its file system weakly (the
// file system owns the centre). Main thread only.

#include "core/manifest/PackageBundle.h"
#include "core/web/NativeWebRequestOperation.h"
#include "engine/net/DownloadHandlerFile.h"
#include "filesystems/cache/VerifyTempFileOperation.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qel {

class DefaultCacheFileSystem;

class NativeDownloadFileOperation : public NativeWebRequestOperation {
public:
    // --- Holders ---
    int32_t RefCount() const { return _refCount; }
    void Reference() { ++_refCount; }
    void Release() { --_refCount; }

    // --- Outcome (read by the holders once done) ---
    const PackageBundle& Bundle() const { return _bundle; }
    // The local kind's failed verification: never retried.
    bool VerifyFailed() const { return _verifyFailed; }
    // Any kind's failed verification, or a response whose body cannot be the
    // manifest's file (too long, not the range asked); the holder bounds how
    // often it retries one.
    bool FileVerifyFailed() const { return _fileVerifyFailed; }
    // A failure that another attempt cannot mend (a permanent status, a failed write).
    bool IsFinalFailure() const { return _finalFailure; }
    // Aborted by the scheduler or the centre, not by the watchdog: never retried.
    bool IsAborted() const { return _aborted; }

protected:
    enum class ESteps { None, CreateRequest, Download, CopyLocalFile, VerifyFile, Done };

    NativeDownloadFileOperation(const std::shared_ptr<DefaultCacheFileSystem>& fileSystem, const PackageBundle& bundle,
                                std::string url);

    std::string InternalGetDesc() const override;
    void InternalAbort() override;

    // --- Step helpers (each returns a status; only the kinds write _steps) ---
    // Null once the file system is gone.
    std::shared_ptr<DefaultCacheFileSystem> FileSystem() const { return _fileSystem.lock(); }
    // Creates the temp folder; false (Failed, with a text) when the file system is gone or the path was refused.
    bool PrepareTempFolder();
    void DeleteTempFile() const;
    // Aborts a transfer that stopped receiving bytes for longer than the file system allows.
    void UpdateWatchDog();
    // The result check, also noting a body the handler or the engine refused.
    bool CheckDownloadResult();
    // The request ended badly: records why and whether another attempt may help.
    void NoteRequestFailed(bool permanentStatus);
    // 4xx other than 408 and 429: the server will answer the same again.
    static bool IsPermanentStatus(int64_t httpCode);
    // Creates the verification on the first call, then polls it; true once it ended.
    bool PollVerification();
    // Records the file the verification's worker promoted (nothing more when
    // the bundle was cached meanwhile) and ends this downloader; the temp
    // file is gone afterwards. The local
    // kind's failed verification sets VerifyFailed.
    void FinishVerification(bool writeErrorWithPath, bool localKind);
    // Fails with a text (Status and Error only).
    void Fail(std::string error);

    std::weak_ptr<DefaultCacheFileSystem> _fileSystem;          // the cache; weak: it owns the centre that owns us
    PackageBundle _bundle;                                      // a copy: we may outlive the manifest
    std::string _tempFilePath;                                  // written by the constructor
    std::shared_ptr<engine::DownloadHandlerFile> _fileHandler;  // the current request's handler
    std::shared_ptr<VerifyTempFileOperation> _verifyOperation;  // written on the first look at VerifyFile
    bool _watchDogInit = false;
    bool _watchDogAborted = false;
    uint64_t _lastDownloadBytes = 0;
    double _lastGetDataTime = 0.0;

private:
    int32_t _refCount = 0;           // written by the centre and the holders
    bool _verifyFailed = false;      // written by FinishVerification of the local kind
    bool _fileVerifyFailed = false;  // written by FinishVerification
    bool _finalFailure = false;      // written by NoteRequestFailed and FinishVerification
    bool _aborted = false;           // written by InternalAbort
    bool _bodyRefused = false;       // written by CheckDownloadResult
};

}  // namespace qel
