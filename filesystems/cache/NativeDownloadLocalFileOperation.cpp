/*
 * Drives one local bundle file from its source to a verified cache entry, one step per case of a
 * switch. InternalStart picks the copy service or a file request, both paths write _tempFilePath,
 * and both then meet at the verification below the switch. Each failure sets Done before it
 * leaves. The synchronous wait runs the same InternalUpdate in a loop, so there is one path for
 * both uses.
 */
#include "filesystems/cache/NativeDownloadLocalFileOperation.h"

#include "core/filesystem/ICopyLocalFileServices.h"
#include "filesystems/cache/DefaultCacheFileSystem.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <system_error>
#include <thread>

namespace qel {

void NativeDownloadLocalFileOperation::InternalStart() {
    const auto fileSystem = FileSystem();
    // A file system already gone also lands on CreateRequest, where PrepareTempFolder fails the
    // operation with a text.
    _steps = fileSystem && fileSystem->CopyLocalFileServices() ? ESteps::CopyLocalFile : ESteps::CreateRequest;
}

void NativeDownloadLocalFileOperation::InternalUpdate() {
    switch (_steps) {
        case ESteps::None:
        case ESteps::Done: return;
        case ESteps::CopyLocalFile: {
            if (!PrepareTempFolder()) {
                _steps = ESteps::Done;
                return;
            }
            // A leftover from an earlier attempt must go first, or the exists check below would
            // take it for the result of this copy.
            DeleteTempFile();
            const auto fileSystem = FileSystem();
            try {
                fileSystem->CopyLocalFileServices()->CopyFile(
                    CopyFileSourceInfo{fileSystem->PackageName(), _bundle.BundleName, URL()}, _tempFilePath);
            } catch (const std::exception& e) {
                _steps = ESteps::Done;
                Fail(std::string("Failed copy local file : ") + e.what());
                return;
            }
            std::error_code ec;
            if (!std::filesystem::exists(_tempFilePath, ec)) {
                _steps = ESteps::Done;
                Fail("Failed copy local file : " + URL());
                return;
            }
            _downloadProgress = 1.0f;
            SetProgress(1.0f);
            // The manifest's size, not a measured one: the copy reports no byte count.
            _downloadedBytes = _bundle.FileSize;
            _steps = ESteps::VerifyFile;
            break;
        }
        case ESteps::CreateRequest: {
            if (!PrepareTempFolder()) {
                _steps = ESteps::Done;
                return;
            }
            DeleteTempFile();
            _fileHandler = std::make_shared<engine::DownloadHandlerFile>(_tempFilePath, false,
                                                                         static_cast<uint64_t>(_bundle.FileSize));
            _fileHandler->SetRemoveFileOnAbort(true);
            if (!SendGetRequest(_fileHandler, 0)) {
                _steps = ESteps::Done;
                FailNoRequest();
                return;
            }
            _steps = ESteps::Download;
            [[fallthrough]];
        }
        case ESteps::Download: {
            const bool done = PollRequest();
            SetProgress(_downloadProgress);
            UpdateWatchDog();
            if (!done) return;
            // The result is read before DisposeRequest lets the request go.
            const bool passed = CheckDownloadResult();
            DisposeRequest();
            if (!passed) {
                _steps = ESteps::Done;
                // A file on this device that cannot be read stays so: retrying it
                // (an on-demand load retries without end) would never finish.
                NoteRequestFailed(true);
                SetStatus(EOperationStatus::Failed);
                return;
            }
            _steps = ESteps::VerifyFile;
            break;
        }
        case ESteps::VerifyFile: break;
    }
    // Both the copy and the request reach this point in the update that finished them, so the
    // verification is created without waiting for another update.
    if (!PollVerification()) return;
    _steps = ESteps::Done;
    FinishVerification(false, true);
}

void NativeDownloadLocalFileOperation::InternalWaitForAsyncComplete() {
    // The file is on this device: the caller's frame waits for it.
    while (!IsDone()) {
        // The loop calls InternalUpdate itself, so an exception is turned into a failure here,
        // which also ends the loop.
        try {
            InternalUpdate();
        } catch (const std::exception& e) {
            _steps = ESteps::Done;
            Fail(e.what());
        }
        // The pause leaves the verification's worker time to run instead of spinning on this
        // thread.
        if (!IsDone()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace qel
