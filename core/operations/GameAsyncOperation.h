#pragma once
// Base for operations the game defines itself; scheduled with
// QelAssets::StartOperation under the package name "".

#include "core/operations/AsyncOperationBase.h"

namespace qel {

class GameAsyncOperation : public AsyncOperationBase {
protected:
    virtual void OnStart() = 0;
    virtual void OnUpdate() = 0;
    virtual void OnAbort() = 0;
    virtual void OnWaitForAsyncComplete() {}

    bool IsBusy() const;
    void Abort() { AbortOperation(); }

private:
    void InternalStart() final { OnStart(); }
    void InternalUpdate() final { OnUpdate(); }
    void InternalAbort() final { OnAbort(); }
    void InternalWaitForAsyncComplete() final { OnWaitForAsyncComplete(); }
    void InternalFailed() final {}  // closed to games: they read a failure from Status()
};

}  // namespace qel
