#pragma once

#include <cstdint>

namespace qel {

enum class EOperationStatus : int32_t {
    None = 0,        // created, not started
    Processing = 1,  // started
    Succeeded = 2,
    Failed = 3,
};

// "None", "Processing", "Succeeded" or "Failed".
const char* EOperationStatusName(EOperationStatus status);

}  // namespace qel
