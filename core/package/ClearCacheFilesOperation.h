#pragma once
// Clears cached files in every file system of the play mode, in list
// order, one per update, each deciding by the mode's name what it clears;
// the first failure stops it. Main thread only.

#include "core/filesystem/ClearCacheFilesOptions.h"
#include "core/filesystem/FSClearCacheFilesOperation.h"
#include "core/operations/AsyncOperationBase.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace qel {

class IFileSystem;
class PlayModeImpl;

class ClearCacheFilesOperation final : public AsyncOperationBase {
public:
    enum class ESteps : int32_t { None = 0, Prepare = 1, ClearCacheFiles = 2, CheckClearResult = 3, Done = 4 };

    ClearCacheFilesOperation(std::shared_ptr<PlayModeImpl> impl, ClearCacheFilesOptions options);

protected:
    void InternalStart() override;
    void InternalUpdate() override;
    std::string InternalGetDesc() const override;  // "ClearMode : " + the mode

private:
    std::shared_ptr<PlayModeImpl> _impl;
    ClearCacheFilesOptions _options;
    std::deque<std::shared_ptr<IFileSystem>> _cloneList;  // still to clear, front first
    std::shared_ptr<FSClearCacheFilesOperation> _clearCacheFilesOp;
    ESteps _steps = ESteps::None;
};

}  // namespace qel
