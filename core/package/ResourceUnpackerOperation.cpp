#include "core/package/ResourceUnpackerOperation.h"

#include <vector>

namespace qel {

std::shared_ptr<ResourceUnpackerOperation> ResourceUnpackerOperation::CreateEmptyUnpacker(
    const std::string& packageName, int32_t unpackingMaxNumber, int32_t failedTryAgain) {
    return std::make_shared<ResourceUnpackerOperation>(packageName, std::vector<BundleInfo>{}, unpackingMaxNumber,
                                                       failedTryAgain);
}

}  // namespace qel
