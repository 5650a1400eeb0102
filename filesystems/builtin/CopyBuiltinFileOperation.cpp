#include "filesystems/builtin/CopyBuiltinFileOperation.h"

#include "core/utility/FileUtility.h"
#include "core/utility/QelLogger.h"
#include "core/web/NativeWebFileRequestOperation.h"
#include "core/web/WebRequestUtility.h"
#include "filesystems/builtin/BuiltinFileReader.h"
#include "filesystems/cache/CacheManifestFileHelper.h"

#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

namespace qel {

namespace fs = std::filesystem;
using Helper = CacheManifestFileHelper;

CopyBuiltinFileOperation::CopyBuiltinFileOperation(std::string sourceFilePath, std::string destFilePath,
                                                   int64_t maxBytes, Check check)
    : _sourceFilePath(std::move(sourceFilePath)),
      _destFilePath(std::move(destFilePath)),
      _maxBytes(maxBytes),
      _check(std::move(check)) {}

void CopyBuiltinFileOperation::Fail(std::string error) {
    if (!_tempFilePath.empty()) Helper::RemoveQuietly(_tempFilePath);
    _steps = ESteps::Done;
    SetStatus(EOperationStatus::Failed);
    SetError(std::move(error));
}

void CopyBuiltinFileOperation::InternalAbort() {
    if (!_tempFilePath.empty()) Helper::RemoveQuietly(_tempFilePath);
}

bool CopyBuiltinFileOperation::IsGoodCopy(const std::string& filePath) const {
    std::vector<uint8_t> bytes;
    try {
        if (Helper::ReadBoundedFile(filePath, _maxBytes, bytes) != Helper::EReadResult::Ok) return false;
    } catch (const std::exception&) {
        return false;  // unreadable: replaced like a bad one
    }
    return _check(bytes);
}

bool CopyBuiltinFileOperation::CommitTempFile(std::string& error) {
    if (!IsGoodCopy(_tempFilePath)) {
        error = "The builtin file copy does not pass its check : " + _sourceFilePath;
        return false;
    }
    return Helper::MoveIntoPlace(_tempFilePath, _destFilePath, error);
}

void CopyBuiltinFileOperation::InternalStart() { _steps = ESteps::CheckFileExist; }

void CopyBuiltinFileOperation::InternalUpdate() {
    if (_steps == ESteps::CheckFileExist) {
        std::error_code ec;
        if (fs::exists(fs::symlink_status(_destFilePath, ec))) {
            if (IsGoodCopy(_destFilePath)) {
                _steps = ESteps::Done;
                SetStatus(EOperationStatus::Succeeded);
                return;
            }
            // A copy torn by a crash or left by another build: replaced below.
            QelLogger::Warning("Replace invalid builtin file copy : " + _destFilePath);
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
        if (fs::is_regular_file(_sourceFilePath, ec)) {
            try {
                fs::copy_file(_sourceFilePath, _tempFilePath, fs::copy_options::overwrite_existing);
                std::string error;
                if (!CommitTempFile(error)) return Fail(error);
                _steps = ESteps::Done;
                SetStatus(EOperationStatus::Succeeded);
                return;
            } catch (const std::exception& e) {
                Helper::RemoveQuietly(_tempFilePath);
                QelLogger::Warning(std::string("Failed copy builtin file : ") + e.what());
            }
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
        _webFileRequestOp->UpdateOperation();
        if (!_webFileRequestOp->IsDone()) return;
        if (_webFileRequestOp->Status() != EOperationStatus::Succeeded) return Fail(_webFileRequestOp->Error());
        std::string error;
        if (!CommitTempFile(error)) return Fail(error);
        _steps = ESteps::Done;
        SetStatus(EOperationStatus::Succeeded);
    }
}

}  // namespace qel
