#include "core/package/PreDownloadContentOperation.h"

#include "core/package/PlayModeImpl.h"

// Skeleton: the steps are filled in next.

namespace qel {

PreDownloadContentOperation::PreDownloadContentOperation(std::shared_ptr<PlayModeImpl> impl, std::string packageVersion,
                                                         int32_t timeout)
    : _impl(std::move(impl)), _packageVersion(std::move(packageVersion)), _timeout(timeout) {}
std::shared_ptr<ResourceDownloaderOperation> PreDownloadContentOperation::CreateResourceDownloader(
    int32_t, int32_t, const std::vector<std::string>&) {
    return nullptr;
}
std::shared_ptr<ResourceDownloaderOperation> PreDownloadContentOperation::CreateResourceDownloader(const std::string&,
                                                                                                   int32_t, int32_t) {
    return nullptr;
}
std::shared_ptr<ResourceDownloaderOperation> PreDownloadContentOperation::CreateResourceDownloader(
    const std::vector<std::string>&, int32_t, int32_t) {
    return nullptr;
}
std::shared_ptr<ResourceDownloaderOperation> PreDownloadContentOperation::CreateBundleDownloader(const std::string&,
                                                                                                 bool, int32_t,
                                                                                                 int32_t) {
    return nullptr;
}
std::shared_ptr<ResourceDownloaderOperation> PreDownloadContentOperation::CreateBundleDownloader(
    const std::vector<std::string>&, bool, int32_t, int32_t) {
    return nullptr;
}

void PreDownloadContentOperation::InternalStart() {
    SetStatus(EOperationStatus::Failed);
    SetError("Not built yet");
}
void PreDownloadContentOperation::InternalUpdate() {}

}  // namespace qel
