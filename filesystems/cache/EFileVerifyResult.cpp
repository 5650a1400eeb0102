/*
 * Turns a verification outcome into text, using the enumerator's own spelling for named values and
 * the decimal number for the rest.
 */
#include "filesystems/cache/EFileVerifyResult.h"

namespace qel {

std::string ToString(EFileVerifyResult result) {
    switch (result) {
        case EFileVerifyResult::Exception: return "Exception";
        case EFileVerifyResult::CacheNotFound: return "CacheNotFound";
        case EFileVerifyResult::InfoFileNotExisted: return "InfoFileNotExisted";
        case EFileVerifyResult::DataFileNotExisted: return "DataFileNotExisted";
        case EFileVerifyResult::FileNotComplete: return "FileNotComplete";
        case EFileVerifyResult::FileOverflow: return "FileOverflow";
        case EFileVerifyResult::FileCrcError: return "FileCrcError";
        case EFileVerifyResult::None: return "None";
        case EFileVerifyResult::Succeeded: return "Succeeded";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer: 5 gives
    // "5".
    return std::to_string(static_cast<int32_t>(result));
}

}  // namespace qel
