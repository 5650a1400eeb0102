#pragma once
// The settings every play-mode parameter kind carries into its package;
// the resource manager copies the four below at initialisation. Abstract:
// only the parameter kinds are created. A plain record.

#include <cstdint>
#include <limits>

namespace qel {

class InitializeParameters {
public:
    virtual ~InitializeParameters() = default;

    int32_t BundleLoadingMaxConcurrency = std::numeric_limits<int32_t>::max();  // > 0; the default means no limit
    bool AutoUnloadBundleWhenUnused = false;  // unload a request's bundles when its last handle goes
    bool WebGLForceSyncLoadAsset = false;     // copied, read by nothing on this platform
    bool UseWeakReferenceHandle = false;      // providers track their handles weakly

protected:
    InitializeParameters() = default;
};

}  // namespace qel
