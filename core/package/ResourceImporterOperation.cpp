/*
 * Makes an importer that has no files to import, so a caller without a usable list can still
 * return an operation instead of null.
 */
#include "core/package/ResourceImporterOperation.h"

#include <vector>

namespace qel {

std::shared_ptr<ResourceImporterOperation> ResourceImporterOperation::CreateEmptyImporter(
    const std::string& packageName, int32_t importingMaxNumber, int32_t failedTryAgain) {
    return std::make_shared<ResourceImporterOperation>(packageName, std::vector<BundleInfo>{}, importingMaxNumber,
                                                       failedTryAgain);
}

}  // namespace qel
