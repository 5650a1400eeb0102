#pragma once
// A ready-made clear result, for a file system with nothing to clear or a
// request it refuses: succeeds when started without an error text, else
// fails with it. Main thread only.

#include "core/filesystem/FSClearCacheFilesOperation.h"

#include <string>

namespace qel {

class FSClearCacheFilesCompleteOperation : public FSClearCacheFilesOperation {
public:
    FSClearCacheFilesCompleteOperation() = default;
    explicit FSClearCacheFilesCompleteOperation(std::string error) : _error(std::move(error)) {}

protected:
    void InternalStart() override {
        if (_error.empty()) {
            SetStatus(EOperationStatus::Succeeded);
        } else {
            SetStatus(EOperationStatus::Failed);
            SetError(_error);
        }
    }
    void InternalUpdate() override {}

private:
    std::string _error;
};

}  // namespace qel
