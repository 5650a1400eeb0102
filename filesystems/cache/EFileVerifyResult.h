#pragma once
// Outcome of verifying one cached or downloaded file; 0 while pending.

#include <cstdint>
#include <string>

namespace qel {

enum class EFileVerifyResult : int32_t {
    Exception = -7,
    CacheNotFound = -6,
    InfoFileNotExisted = -5,
    DataFileNotExisted = -4,
    FileNotComplete = -3,
    FileOverflow = -2,
    FileCrcError = -1,
    None = 0,
    Succeeded = 1,
};

// The value's name ("FileCrcError"); the number as text for any other value.
std::string ToString(EFileVerifyResult result);

}  // namespace qel
