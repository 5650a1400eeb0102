#pragma once
// How thoroughly cached files are verified.

#include <cstdint>

namespace qel {

enum class EFileVerifyLevel : int32_t {
    Low = 1,     // the file exists
    Medium = 2,  // and has the recorded size
    High = 3,    // and the recorded CRC-32
};

}  // namespace qel
