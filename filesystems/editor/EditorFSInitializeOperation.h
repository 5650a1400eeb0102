#pragma once
// The editor-simulation file system's start-up: there is nothing to
// prepare, so it succeeds as soon as it is started. Main thread only.

#include "core/filesystem/FSInitializeFileSystemOperation.h"

namespace qel {

class EditorFSInitializeOperation : public FSInitializeFileSystemOperation {
protected:
    void InternalStart() override { SetStatus(EOperationStatus::Succeeded); }
    void InternalUpdate() override {}
};

}  // namespace qel
