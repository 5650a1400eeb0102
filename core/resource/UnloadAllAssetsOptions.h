#pragma once
// How an unload of all assets runs. A plain value made by the caller.

namespace qel {

class UnloadAllAssetsOptions {
public:
    bool ReleaseAllHandles = false;              // release every handle before tearing down
    bool LockLoadOperationDuringUnload = false;  // refuse new loads until the teardown ends
};

}  // namespace qel
