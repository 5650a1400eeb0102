#pragma once
// A downloader over bundles to unpack from the application package; the play mode builds its list.
// Everything else is DownloaderOperation's. Main thread only.

#include "core/package/DownloaderOperation.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qel {

class ResourceUnpackerOperation final : public DownloaderOperation {
public:
    using DownloaderOperation::DownloaderOperation;

    // Over a new empty list, not begun.
    static std::shared_ptr<ResourceUnpackerOperation> CreateEmptyUnpacker(const std::string& packageName,
                                                                          int32_t unpackingMaxNumber,
                                                                          int32_t failedTryAgain);
};

}  // namespace qel
