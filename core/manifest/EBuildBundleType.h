#pragma once

#include <cstdint>

namespace qel {

// The kind of every bundle of a package; stored as a signed 32-bit value, so
// a manifest may carry a value outside this list.
enum class EBuildBundleType : int32_t {
    Unknown = 0,
    VirtualBundle = 1,  // made by the editor simulation
    AssetBundle = 2,    // an engine bundle
    RawBundle = 3,      // a plain file delivered unchanged
};

}  // namespace qel
