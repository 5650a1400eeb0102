#pragma once
// A result that is failed from the moment it is made, for a request the
// cache cannot work on (say, a download without remote services): callers
// get a clear error text, never a null or a crash. Main thread only.

#include "core/operations/AsyncOperationBase.h"

#include <string>
#include <utility>

namespace qel {

template <typename Base>
class FailedResultOperation : public Base {
public:
    template <typename... Args>
    explicit FailedResultOperation(std::string error, Args&&... args) : Base(std::forward<Args>(args)...) {
        this->SetStatus(EOperationStatus::Failed);
        this->SetError(std::move(error));
    }

protected:
    void InternalStart() override {}
    void InternalUpdate() override {}
};

}  // namespace qel
