#pragma once

#include <cstdint>

namespace qel {

// How a bundle's file name is formed from its name and file hash; stored as
// a signed 32-bit value, so a manifest may carry a value outside this list.
enum class EOutputNameStyle : int32_t {
    HashName = 0,             // hash + extension
    BundleName = 1,           // the bundle name unchanged
    BundleName_HashName = 2,  // name without extension + "_" + hash + extension
};

}  // namespace qel
