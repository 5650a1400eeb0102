/*
 * Makes a downloader that has no bundles to fetch, so a caller without a usable list can still
 * return an operation instead of null.
 */
#include "core/package/ResourceDownloaderOperation.h"

#include <vector>

namespace qel {

std::shared_ptr<ResourceDownloaderOperation> ResourceDownloaderOperation::CreateEmptyDownloader(
    const std::string& packageName, int32_t downloadingMaxNumber, int32_t failedTryAgain) {
    return std::make_shared<ResourceDownloaderOperation>(packageName, std::vector<BundleInfo>{}, downloadingMaxNumber,
                                                         failedTryAgain);
}

}  // namespace qel
