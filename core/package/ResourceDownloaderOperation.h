#pragma once
// A downloader over bundles to fetch from the content server; the play mode builds its list.
// Everything else is DownloaderOperation's. Main thread only.

#include "core/package/DownloaderOperation.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qel {

class ResourceDownloaderOperation final : public DownloaderOperation {
public:
    using DownloaderOperation::DownloaderOperation;

    // Over a new empty list, not begun.
    static std::shared_ptr<ResourceDownloaderOperation> CreateEmptyDownloader(const std::string& packageName,
                                                                              int32_t downloadingMaxNumber,
                                                                              int32_t failedTryAgain);
};

}  // namespace qel
