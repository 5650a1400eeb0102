#pragma once
// A ready-made initialise result that succeeds when started, for file
// systems with nothing to prepare. Main thread only.

#include "core/filesystem/FSInitializeFileSystemOperation.h"

namespace qel {

class FSInitializeCompleteOperation : public FSInitializeFileSystemOperation {
protected:
    void InternalStart() override { SetStatus(EOperationStatus::Succeeded); }
    void InternalUpdate() override {}
};

}  // namespace qel
