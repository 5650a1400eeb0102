/*
 * Works as a state machine driven by updates: the parameters are checked, the old file systems
 * destroyed, then creating a file system and polling its initialisation alternate until the queue
 * is empty. The steps are consecutive ifs, so one update can run from the parameter check through
 * to the first poll. Each ending sets Done, which makes later updates return at once.
 */
#include "core/package/InitializationOperation.h"

#include "core/filesystem/IFileSystem.h"
#include "core/package/PlayModeImpl.h"

#include <fmt/format.h>

namespace qel {

InitializationOperation::InitializationOperation(std::shared_ptr<PlayModeImpl> impl,
                                                 std::vector<std::optional<FileSystemParameters>> parametersList)
    : _impl(std::move(impl)), _parametersList(std::move(parametersList)) {}

void InitializationOperation::InternalStart() { _steps = ESteps::Prepare; }

void InitializationOperation::InternalUpdate() {
    if (_steps == ESteps::None || _steps == ESteps::Done) return;

    if (_steps == ESteps::Prepare) {
        if (_parametersList.empty()) {
            _steps = ESteps::Done;
            SetStatus(EOperationStatus::Failed);
            SetError("The file system parameters is empty !");
            return;
        }
        // The whole list is checked before anything is copied or destroyed, so a list with an
        // empty entry fails while the old file systems are still held.
        for (const auto& parameters : _parametersList) {
            if (!parameters) {
                _steps = ESteps::Done;
                SetStatus(EOperationStatus::Failed);
                SetError("An empty object exists in the list!");
                return;
            }
        }
        for (const auto& parameters : _parametersList) _cloneList.push_back(*parameters);
        _steps = ESteps::ClearOldFileSystem;
    }

    if (_steps == ESteps::ClearOldFileSystem) {
        _impl->DestroyFileSystem();
        _steps = ESteps::InitFileSystem;
    }

    if (_steps == ESteps::InitFileSystem) {
        if (_cloneList.empty()) {
            _steps = ESteps::Done;
            SetStatus(EOperationStatus::Succeeded);
            return;
        }
        // Moved out before the pop, which destroys the queue's front element.
        const FileSystemParameters parameters = std::move(_cloneList.front());
        _cloneList.pop_front();
        auto fileSystem = parameters.CreateFileSystem(_impl->PackageName);
        if (!fileSystem) {
            _steps = ESteps::Done;
            SetStatus(EOperationStatus::Failed);
            SetError("Failed to create file system instance !");
            return;
        }
        // In the list before its initialisation ends, so a failure still destroys it.
        _impl->AddFileSystem(fileSystem);
        _initFileSystemOp = fileSystem->InitializeFileSystemAsync();
        if (!_initFileSystemOp) {
            _steps = ESteps::Done;
            SetStatus(EOperationStatus::Failed);
            SetError("The file system gave no initialisation operation !");
            return;
        }
        _initFileSystemOp->StartOperation();
        AddChildOperation(_initFileSystemOp);
        _steps = ESteps::CheckInitResult;
    }

    if (_steps == ESteps::CheckInitResult) {
        // The child is advanced by hand here, and its progress becomes this operation's own, so
        // the value can start over with the next file system.
        _initFileSystemOp->UpdateOperation();
        SetProgress(_initFileSystemOp->Progress());
        if (!_initFileSystemOp->IsDone()) return;
        if (_initFileSystemOp->Status() == EOperationStatus::Succeeded) {
            // Takes effect at the next update, since the InitFileSystem block lies above. With two
            // file systems that are each done at their first poll, update 1 handles the first,
            // update 2 the second, and update 3 finds the queue empty and succeeds.
            _steps = ESteps::InitFileSystem;
        } else {
            _steps = ESteps::Done;
            SetStatus(EOperationStatus::Failed);
            SetError(_initFileSystemOp->Error());
        }
    }
}

std::string InitializationOperation::InternalGetDesc() const {
    return fmt::format("PlayMode : {0}", EPlayModeName(_impl->PlayMode));
}

}  // namespace qel
