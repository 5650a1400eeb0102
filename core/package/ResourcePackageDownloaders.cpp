// The empty downloaders of a package without a play mode.

#include "core/package/ResourcePackage.h"

namespace qel {

// replaced at merge
std::shared_ptr<ResourceDownloaderOperation> ResourcePackage::CreateRefusedDownloader(int32_t, int32_t) {
    return nullptr;
}

// replaced at merge
std::shared_ptr<ResourceUnpackerOperation> ResourcePackage::CreateRefusedUnpacker(int32_t, int32_t) { return nullptr; }

// replaced at merge
std::shared_ptr<ResourceImporterOperation> ResourcePackage::CreateRefusedImporter(int32_t, int32_t) { return nullptr; }

}  // namespace qel
