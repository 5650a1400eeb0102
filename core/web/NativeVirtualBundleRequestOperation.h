#pragma once
// The editor simulation's stand-in for a bundle transfer: no request is
// made; the byte count grows by the download speed times the scaled frame
// time each update, and by at least one byte, so a low speed or a zero
// time scale still finishes. Owned by its caller. Main thread only.

#include "core/manifest/PackageBundle.h"
#include "core/web/NativeWebRequestOperation.h"

#include <cstdint>
#include <string>

namespace qel {

class NativeVirtualBundleRequestOperation : public NativeWebRequestOperation {
public:
    enum class ESteps { None = 0, Download = 1, Done = 2 };

    NativeVirtualBundleRequestOperation(const PackageBundle& packageBundle, int32_t downloadSpeed, std::string url);

protected:
    void InternalStart() override;
    void InternalUpdate() override;
    void InternalWaitForAsyncComplete() override;

private:
    PackageBundle _bundle;   // a copy: the operation may outlive the manifest
    int32_t _downloadSpeed;  // bytes per second
    ESteps _steps = ESteps::None;
};

}  // namespace qel
