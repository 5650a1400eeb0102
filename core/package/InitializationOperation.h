#pragma once
// Initialises a package's file systems: destroys the ones the play mode
// still holds, then creates each from its parameters by class name and
// runs its initialisation, one file system per update, in list order. A
// file system is appended to the play mode before its initialisation ends
// and stays there after a failure. Scheduled under the package; holds the
// play mode strongly while it runs. Main thread only.

#include "core/filesystem/FSInitializeFileSystemOperation.h"
#include "core/filesystem/FileSystemParameters.h"
#include "core/operations/AsyncOperationBase.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qel {

class PlayModeImpl;

class InitializationOperation : public AsyncOperationBase {
public:
    enum class ESteps : int32_t {
        None = 0,
        Prepare = 1,
        ClearOldFileSystem = 2,
        InitFileSystem = 3,
        CheckInitResult = 4,
        Done = 5
    };

    InitializationOperation(std::shared_ptr<PlayModeImpl> impl,
                            std::vector<std::optional<FileSystemParameters>> parametersList);

protected:
    void InternalStart() override;
    void InternalUpdate() override;
    std::string InternalGetDesc() const override;  // "PlayMode : " + the mode's name

private:
    std::shared_ptr<PlayModeImpl> _impl;
    std::vector<std::optional<FileSystemParameters>> _parametersList;
    std::deque<FileSystemParameters> _cloneList;  // still to create, front first
    std::shared_ptr<FSInitializeFileSystemOperation> _initFileSystemOp;
    ESteps _steps = ESteps::None;
};

}  // namespace qel
