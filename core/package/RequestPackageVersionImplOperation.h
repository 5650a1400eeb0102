#pragma once
// Asks the play mode's main file system for the package version and
// carries its answer or its error. Main thread only.

#include "core/filesystem/FSRequestPackageVersionOperation.h"
#include "core/package/RequestPackageVersionOperation.h"

#include <cstdint>
#include <memory>

namespace qel {

class PlayModeImpl;

class RequestPackageVersionImplOperation final : public RequestPackageVersionOperation {
public:
    enum class ESteps : int32_t { None = 0, RequestPackageVersion = 1, Done = 2 };

    RequestPackageVersionImplOperation(std::shared_ptr<PlayModeImpl> impl, bool appendTimeTicks, int32_t timeout);

protected:
    void InternalStart() override;
    void InternalUpdate() override;

private:
    std::shared_ptr<PlayModeImpl> _impl;
    bool _appendTimeTicks;
    int32_t _timeout;  // seconds
    std::shared_ptr<FSRequestPackageVersionOperation> _requestPackageVersionOp;
    ESteps _steps = ESteps::None;
};

}  // namespace qel
