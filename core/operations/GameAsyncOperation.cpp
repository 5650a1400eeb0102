/*
 * Lets game-defined operations ask whether the scheduler's time slice is used up.
 */
#include "core/operations/GameAsyncOperation.h"

#include "core/operations/OperationSystem.h"

namespace qel {

bool GameAsyncOperation::IsBusy() const { return OperationSystem::IsBusy(); }

}  // namespace qel
