// The empty downloaders of a package without a play mode.

#include "core/package/ResourceDownloaderOperation.h"
#include "core/package/ResourceImporterOperation.h"
#include "core/package/ResourcePackage.h"
#include "core/package/ResourceUnpackerOperation.h"

namespace qel {

namespace {
// Nothing to download from before initialisation or after destruction: the
// caller still gets a downloader, and beginning it fails with this text.
const char* const NoPlayModeText = "The package is not initialized ! Please initialize the package first.";
}  // namespace

std::shared_ptr<ResourceDownloaderOperation> ResourcePackage::CreateRefusedDownloader(int32_t downloadingMaxNumber,
                                                                                      int32_t failedTryAgain) {
    auto downloader =
        ResourceDownloaderOperation::CreateEmptyDownloader(PackageName, downloadingMaxNumber, failedTryAgain);
    downloader->SetBeginError(NoPlayModeText);
    return downloader;
}

std::shared_ptr<ResourceUnpackerOperation> ResourcePackage::CreateRefusedUnpacker(int32_t unpackingMaxNumber,
                                                                                  int32_t failedTryAgain) {
    auto unpacker = ResourceUnpackerOperation::CreateEmptyUnpacker(PackageName, unpackingMaxNumber, failedTryAgain);
    unpacker->SetBeginError(NoPlayModeText);
    return unpacker;
}

std::shared_ptr<ResourceImporterOperation> ResourcePackage::CreateRefusedImporter(int32_t importerMaxNumber,
                                                                                  int32_t failedTryAgain) {
    auto importer = ResourceImporterOperation::CreateEmptyImporter(PackageName, importerMaxNumber, failedTryAgain);
    importer->SetBeginError(NoPlayModeText);
    return importer;
}

}  // namespace qel
