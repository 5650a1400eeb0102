/*
 * Works through a private queue of file systems with a small step machine. Prepare fills the
 * queue, ClearCacheFiles takes the front entry and starts its clear operation as a child, and
 * CheckClearResult drives that child to its end and loops back. The steps are consecutive ifs, so
 * one update can run from Prepare to the first poll, but the way back waits for the next update.
 */
#include "core/package/ClearCacheFilesOperation.h"

#include "core/filesystem/IFileSystem.h"
#include "core/package/PlayModeImpl.h"

#include <algorithm>

namespace qel {

ClearCacheFilesOperation::ClearCacheFilesOperation(std::shared_ptr<PlayModeImpl> impl, ClearCacheFilesOptions options)
    : _impl(std::move(impl)), _options(std::move(options)) {}

std::string ClearCacheFilesOperation::InternalGetDesc() const { return "ClearMode : " + _options.ClearMode; }

void ClearCacheFilesOperation::InternalStart() { _steps = ESteps::Prepare; }

void ClearCacheFilesOperation::InternalUpdate() {
    if (_steps == ESteps::None || _steps == ESteps::Done) return;

    if (_steps == ESteps::Prepare) {
        const auto& fileSystems = _impl->FileSystems();
        if (fileSystems.empty()) {
            _steps = ESteps::Done;
            SetStatus(EOperationStatus::Failed);
            SetError("The file system is empty !");
            return;
        }
        // Checked over the whole list before any clearing, so a null in last place still fails
        // with nothing cleared.
        if (std::any_of(fileSystems.begin(), fileSystems.end(), [](const auto& fs) { return fs == nullptr; })) {
            _steps = ESteps::Done;
            SetStatus(EOperationStatus::Failed);
            SetError("An empty object exists in the list!");
            return;
        }
        // Copied shared pointers keep the waiting file systems alive and the walk unaffected if
        // the play mode's list changes between updates.
        _cloneList.assign(fileSystems.begin(), fileSystems.end());
        _steps = ESteps::ClearCacheFiles;
    }

    if (_steps == ESteps::ClearCacheFiles) {
        if (_cloneList.empty()) {
            _steps = ESteps::Done;
            SetStatus(EOperationStatus::Succeeded);
            return;
        }
        const auto fileSystem = std::move(_cloneList.front());
        _cloneList.pop_front();
        _clearCacheFilesOp = fileSystem->ClearCacheFilesAsync(_impl->ActiveManifest(), _options);
        if (!_clearCacheFilesOp) {
            _steps = ESteps::Done;
            SetStatus(EOperationStatus::Failed);
            SetError("The file system gave no clear operation !");
            return;
        }
        _clearCacheFilesOp->StartOperation();
        AddChildOperation(_clearCacheFilesOp);
        _steps = ESteps::CheckClearResult;
    }

    if (_steps == ESteps::CheckClearResult) {
        _clearCacheFilesOp->UpdateOperation();
        // Progress of the current file system alone, so it can drop when the next one starts.
        SetProgress(_clearCacheFilesOp->Progress());
        if (!_clearCacheFilesOp->IsDone()) return;
        if (_clearCacheFilesOp->Status() == EOperationStatus::Succeeded) {
            // With two file systems whose clears end at the first poll, updates one and two clear
            // them and update three finds the queue empty and succeeds.
            _steps = ESteps::ClearCacheFiles;
        } else {
            _steps = ESteps::Done;
            SetStatus(EOperationStatus::Failed);
            SetError(_clearCacheFilesOp->Error());
        }
    }
}

}  // namespace qel
