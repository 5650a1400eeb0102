/*
 * Downloads one bundle from a remote server and continues from the bytes an earlier attempt left
 * in the temp file. SendRequest measures that file and decides between a Range request and a whole
 * one; InternalUpdate polls the transfer, sorts out the status codes that make the partial file
 * useless, and goes on to the verification. _fileOriginLength links the two, as progress must
 * count the old bytes too.
 */
#include "filesystems/cache/NativeDownloadResumeFileOperation.h"

#include "core/utility/QelLogger.h"
#include "core/utility/StringUtility.h"
#include "filesystems/cache/DefaultCacheFileSystem.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace qel {

namespace fs = std::filesystem;

void NativeDownloadResumeFileOperation::InternalStart() { _steps = ESteps::CreateRequest; }

// Resumes only from a file shorter than the manifest's size: with 4000000 of 10000000 bytes
// present it sends "bytes=4000000-". A file of full length or more leaves no range to ask for and
// is deleted, as is one whose size cannot be read.
bool NativeDownloadResumeFileOperation::SendRequest() {
    _fileOriginLength = 0;
    int64_t begin = -1;
    std::error_code ec;
    if (fs::is_regular_file(_tempFilePath, ec)) {
        const auto length = static_cast<int64_t>(fs::file_size(_tempFilePath, ec));
        if (!ec && length < _bundle.FileSize) {
            begin = _fileOriginLength = _downloadedBytes = length;
        } else {
            DeleteTempFile();
        }
    }
    // The handler counts the bytes already there: the whole file stays within the manifest's size.
    _fileHandler =
        std::make_shared<engine::DownloadHandlerFile>(_tempFilePath, true, static_cast<uint64_t>(_bundle.FileSize));
    _fileHandler->SetRemoveFileOnAbort(false);
    std::vector<std::pair<std::string, std::string>> headers;
    // An empty temp file gives 0 and a missing one leaves -1; both ask for the whole file without
    // a Range.
    if (begin > 0) headers.emplace_back("Range", StringUtility::Format("bytes={0}-", std::to_string(begin)));
    return SendGetRequest(_fileHandler, 0, headers);
}

void NativeDownloadResumeFileOperation::InternalUpdate() {
    switch (_steps) {
        case ESteps::None:
        case ESteps::CopyLocalFile:
        case ESteps::Done: return;
        case ESteps::CreateRequest:
            if (!PrepareTempFolder()) {
                _steps = ESteps::Done;
                return;
            }
            if (!SendRequest()) {
                _steps = ESteps::Done;
                FailNoRequest();
                return;
            }
            _steps = ESteps::Download;
            [[fallthrough]];
        case ESteps::Download: {
            const bool done = PollRequest();
            // A 200 restarts the file from zero: what was there no longer counts.
            if (_webRequest->ResponseCode() == 200) _fileOriginLength = 0;
            // Added on every poll, so it relies on PollRequest having set _downloadedBytes to this
            // request's own bytes: 4000000 old and 1000000 new make 5000000.
            _downloadedBytes += _fileOriginLength;
            SetProgress(_downloadProgress);
            UpdateWatchDog();
            if (!done) return;
            const bool passed = CheckDownloadResult();
            DisposeRequest();
            // Tested ahead of the general failure path, which would count a 416 as permanent. The
            // flag is never reset, so a second 416 takes that path and cannot loop.
            if (_httpCode == 416 && !_restartedAfter416) {
                // The partial file does not fit what the server has: once more from zero, no Range.
                _restartedAfter416 = true;
                DeleteTempFile();
                _downloadedBytes = 0;
                _steps = ESteps::CreateRequest;
                return;
            }
            // A status on the file system's list discards the partial file, so the next attempt
            // does not resume from it. Without a list nothing is deleted here.
            if (const auto fileSystem = FileSystem()) {
                const auto& codes = fileSystem->ResumeDownloadResponseCodes();
                if (codes && std::find(codes->begin(), codes->end(), _httpCode) != codes->end()) DeleteTempFile();
            }
            if (!passed) {
                _steps = ESteps::Done;
                NoteRequestFailed(IsPermanentStatus(_httpCode));
                SetStatus(EOperationStatus::Failed);
                return;
            }
            _steps = ESteps::VerifyFile;
            [[fallthrough]];
        }
        case ESteps::VerifyFile:
            if (!PollVerification()) return;
            _steps = ESteps::Done;
            FinishVerification(false, false);
            return;
    }
}

void NativeDownloadResumeFileOperation::InternalWaitForAsyncComplete() {
    if (_steps == ESteps::Done) return;
    QelLogger::Error("Try load bundle " + _bundle.BundleName + " from remote : " + URL() + " !");
}

}  // namespace qel
