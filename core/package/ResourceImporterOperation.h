#pragma once
// A downloader over local files to import into the cache; the play mode builds its list.
// Everything else is DownloaderOperation's. Main thread only.

#include "core/package/DownloaderOperation.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qel {

class ResourceImporterOperation final : public DownloaderOperation {
public:
    using DownloaderOperation::DownloaderOperation;

    // Over a new empty list, not begun.
    static std::shared_ptr<ResourceImporterOperation> CreateEmptyImporter(const std::string& packageName,
                                                                          int32_t importingMaxNumber,
                                                                          int32_t failedTryAgain);
};

}  // namespace qel
