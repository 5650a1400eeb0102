#pragma once
// Checks one file against an expected size and, at High, CRC-32. Touches
// only the file named and its own locals (a per-thread read buffer), logs
// nothing, never throws: any error is the Exception result. A symbolic link
// counts as a missing file, so a check never follows a link out of the
// cache. Any thread; the verifications run it on the thread pool.

#include "core/filesystem/EFileVerifyLevel.h"
#include "filesystems/cache/EFileVerifyResult.h"

#include <cstdint>
#include <string>

namespace qel {

class FileVerifyHelper {
public:
    static EFileVerifyResult FileVerify(const std::string& filePath, int64_t fileSize, uint32_t fileCRC,
                                        EFileVerifyLevel verifyLevel);
};

}  // namespace qel
