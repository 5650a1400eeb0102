/*
 * Runs as a chain of steps that InternalUpdate walks through, falling from one to the next within
 * a single update when nothing has to be waited for. Each step hands its file work to RunFileWork
 * and returns while that is true; the job's findings then stay in _work until the step has judged
 * them. A destination that is missing or bad leads to a plain copy, and a source that cannot be
 * copied that way leads to a URL request. Both routes end in CommitTempFile, while Fail, abort and
 * destruction go through DropTempFile.
 */
#include "filesystems/builtin/CopyBuiltinFileOperation.h"

#include "core/utility/FileUtility.h"
#include "core/utility/QelLogger.h"
#include "core/web/NativeWebFileRequestOperation.h"
#include "core/web/WebRequestUtility.h"
#include "engine/threads/ThreadPoolJob.h"
#include "filesystems/builtin/BuiltinFileReader.h"
#include "filesystems/cache/CacheManifestFileHelper.h"

#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

namespace qel {

namespace fs = std::filesystem;
using Helper = CacheManifestFileHelper;

namespace {

// The file is there, within the bound and accepted by the check. Any
// thread: touches only the file.
bool IsGoodCopy(const std::string& filePath, int64_t maxBytes, const CopyBuiltinFileOperation::Check& check) {
    std::vector<uint8_t> bytes;
    try {
        // A read that ends in anything but Ok counts as no good copy, so the check sees complete
        // contents only.
        if (Helper::ReadBoundedFile(filePath, maxBytes, bytes) != Helper::EReadResult::Ok) return false;
    } catch (const std::exception&) {
        return false;  // unreadable: replaced like a bad one
    }
    return check(bytes);
}

}  // namespace

CopyBuiltinFileOperation::CopyBuiltinFileOperation(std::string sourceFilePath, std::string destFilePath,
                                                   int64_t maxBytes, Check check)
    : _sourceFilePath(std::move(sourceFilePath)),
      _destFilePath(std::move(destFilePath)),
      _maxBytes(maxBytes),
      _check(std::move(check)) {}

CopyBuiltinFileOperation::~CopyBuiltinFileOperation() {
    // Dropped by a parent that ended while a copy ran: nothing renames it now.
    if (_job) DropTempFile();
}

// Waiting comes first because a job still writing could create the file again after its removal.
// Before a copy begins _tempFilePath is empty, so a job that only checks the destination is waited
// for and nothing is deleted.
void CopyBuiltinFileOperation::DropTempFile() {
    if (_job) {
        _job->Complete();
        _job.reset();
    }
    if (!_tempFilePath.empty()) Helper::RemoveQuietly(_tempFilePath);
}

void CopyBuiltinFileOperation::Fail(std::string error) {
    DropTempFile();
    _steps = ESteps::Done;
    SetStatus(EOperationStatus::Failed);
    SetError(std::move(error));
}

void CopyBuiltinFileOperation::InternalAbort() { DropTempFile(); }

// The pair _job and _work encodes the state: neither set means start, _job set means running,
// _work alone means collected. A first call queues and returns true, later calls poll, and the
// collecting call returns false; a further call also returns false without running the new work.
// So _work must be reset before another step can queue its own job.
bool CopyBuiltinFileOperation::RunFileWork(std::function<void(FileWork&)> work) {
    if (!_job && !_work) {
        _work = std::make_shared<FileWork>();
        // The job holds its own copy of what it needs: this operation may go first.
        _job = std::make_shared<engine::ThreadPoolJob>([result = _work, work = std::move(work)] { work(*result); });
        _job->Queue();  // refused: the next poll queues it again
        return true;
    }
    if (_job) {
        if (!_job->Poll()) return true;
        _job->Complete();
        _job.reset();
    }
    return false;
}

// Call only after RunFileWork has returned false, since it reads _work. Good starts out false, so
// a job that never reached its check cannot get a file renamed.
bool CopyBuiltinFileOperation::CommitTempFile(std::string& error) {
    if (!_work->Good) {
        error = "The builtin file copy does not pass its check : " + _sourceFilePath;
        return false;
    }
    return Helper::MoveIntoPlace(_tempFilePath, _destFilePath, error);
}

void CopyBuiltinFileOperation::InternalStart() { _steps = ESteps::CheckFileExist; }

void CopyBuiltinFileOperation::InternalUpdate() {
    if (_steps == ESteps::CheckFileExist) {
        std::error_code ec;
        // symlink_status does not follow links, so a link with a missing target still counts as
        // present and goes through the check. A failed query counts as absent and leads to a fresh
        // copy.
        if (fs::exists(fs::symlink_status(_destFilePath, ec))) {
            if (RunFileWork([path = _destFilePath, maxBytes = _maxBytes, check = _check](FileWork& work) {
                    work.Good = IsGoodCopy(path, maxBytes, check);
                }))
                return;
            if (_work->Good) {
                _steps = ESteps::Done;
                SetStatus(EOperationStatus::Succeeded);
                return;
            }
            // A copy torn by a crash or left by another build: replaced below.
            QelLogger::Warning("Replace invalid builtin file copy : " + _destFilePath);
            // Without this reset the copy step would take the collected result of this check for
            // its own and never queue the copy.
            _work.reset();
        }
        _tempFilePath = Helper::MakeTempFilePath(_destFilePath);
        try {
            FileUtility::CreateFileDirectory(_destFilePath);
        } catch (const std::exception& e) {
            return Fail(std::string("Failed copy builtin file : ") + e.what());
        }
        _steps = ESteps::TryCopyFile;
    }
    if (_steps == ESteps::TryCopyFile) {
        std::error_code ec;
        // Once the copy job exists, _work skips the source test, so a source that vanishes
        // meanwhile cannot divert the step before the job is collected.
        if (_work || fs::is_regular_file(_sourceFilePath, ec)) {
            if (RunFileWork([source = _sourceFilePath, temp = _tempFilePath, maxBytes = _maxBytes,
                             check = _check](FileWork& work) {
                    try {
                        fs::copy_file(source, temp, fs::copy_options::overwrite_existing);
                        work.Good = IsGoodCopy(temp, maxBytes, check);
                    } catch (const std::exception& e) {
                        // Removes a partial copy so that the request below starts without it.
                        Helper::RemoveQuietly(temp);
                        work.Error = e.what();
                    }
                }))
                return;
            // Only a copy that threw falls through to the URL request. One that finished but fails
            // its check ends the operation in CommitTempFile.
            if (_work->Error.empty()) {
                std::string error;
                if (!CommitTempFile(error)) return Fail(error);
                _steps = ESteps::Done;
                SetStatus(EOperationStatus::Succeeded);
                return;
            }
            QelLogger::Warning("Failed copy builtin file : " + _work->Error);
            _work.reset();
        }
        _steps = ESteps::UnpackFile;
    }
    if (_steps == ESteps::UnpackFile) {
        if (!_webFileRequestOp) {
            _webFileRequestOp = std::make_shared<NativeWebFileRequestOperation>(
                WebRequestUtility::ConvertToFileUrl(_sourceFilePath), _tempFilePath, BuiltinFileReader::RequestTimeout,
                _maxBytes);
            _webFileRequestOp->StartOperation();
            AddChildOperation(_webFileRequestOp);
        }
        if (!_webFileRequestOp->IsDone()) {
            // The request is driven from here and asked again at once, so its end is noticed in
            // the same update.
            _webFileRequestOp->UpdateOperation();
            if (!_webFileRequestOp->IsDone()) return;
            if (_webFileRequestOp->Status() != EOperationStatus::Succeeded) return Fail(_webFileRequestOp->Error());
        }
        if (RunFileWork([temp = _tempFilePath, maxBytes = _maxBytes, check = _check](FileWork& work) {
                work.Good = IsGoodCopy(temp, maxBytes, check);
            }))
            return;
        std::string error;
        if (!CommitTempFile(error)) return Fail(error);
        _steps = ESteps::Done;
        SetStatus(EOperationStatus::Succeeded);
    }
}

}  // namespace qel
