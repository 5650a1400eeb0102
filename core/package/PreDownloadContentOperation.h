#pragma once
// Loads a package version's manifest for downloading without activating
// it (the active one when that version is active) and builds downloaders
// over it, routed through the play mode's current file systems. Before it
// has succeeded its factories warn and give an empty downloader. Main
// thread only.

#include "core/filesystem/FSLoadPackageManifestOperation.h"
#include "core/operations/AsyncOperationBase.h"
#include "core/resource/BundleInfo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qel {

class PackageManifest;
class PlayModeImpl;
class ResourceDownloaderOperation;

class PreDownloadContentOperation final : public AsyncOperationBase {
public:
    enum class ESteps : int32_t {
        None = 0,
        CheckParams = 1,
        CheckActiveManifest = 2,
        LoadPackageManifest = 3,
        Done = 4
    };

    PreDownloadContentOperation(std::shared_ptr<PlayModeImpl> impl, std::string packageVersion, int32_t timeout);

    // --- Downloaders over the loaded manifest (unstarted) ---
    std::shared_ptr<ResourceDownloaderOperation> CreateResourceDownloader(
        int32_t downloadingMaxNumber, int32_t failedTryAgain, const std::vector<std::string>& excludeTags = {});
    std::shared_ptr<ResourceDownloaderOperation> CreateResourceDownloader(const std::string& tag,
                                                                          int32_t downloadingMaxNumber,
                                                                          int32_t failedTryAgain);
    std::shared_ptr<ResourceDownloaderOperation> CreateResourceDownloader(const std::vector<std::string>& tags,
                                                                          int32_t downloadingMaxNumber,
                                                                          int32_t failedTryAgain);
    std::shared_ptr<ResourceDownloaderOperation> CreateBundleDownloader(const std::string& location,
                                                                        bool recursiveDownload,
                                                                        int32_t downloadingMaxNumber,
                                                                        int32_t failedTryAgain);
    std::shared_ptr<ResourceDownloaderOperation> CreateBundleDownloader(const std::vector<std::string>& locations,
                                                                        bool recursiveDownload,
                                                                        int32_t downloadingMaxNumber,
                                                                        int32_t failedTryAgain);

    // --- Lists the factories hand over (empty until it has succeeded) ---
    std::vector<BundleInfo> GetDownloadListByAll(const std::vector<std::string>& excludeTags) const;
    std::vector<BundleInfo> GetDownloadListByTags(const std::vector<std::string>& tags) const;
    // Each location resolved in the loaded manifest, without an asset type.
    std::vector<BundleInfo> GetDownloadListByLocations(const std::vector<std::string>& locations,
                                                       bool recursiveDownload) const;

protected:
    void InternalStart() override;
    void InternalUpdate() override;

private:
    // Over a list, owned weakly by the play mode; and the empty one (with its warning) before success.
    std::shared_ptr<ResourceDownloaderOperation> NewDownloader(std::vector<BundleInfo> list,
                                                               int32_t downloadingMaxNumber,
                                                               int32_t failedTryAgain) const;
    std::shared_ptr<ResourceDownloaderOperation> EmptyDownloader(int32_t downloadingMaxNumber,
                                                                 int32_t failedTryAgain) const;

    std::shared_ptr<PlayModeImpl> _impl;
    std::string _packageVersion;
    int32_t _timeout;  // seconds
    std::shared_ptr<FSLoadPackageManifestOperation> _loadPackageManifestOp;
    std::shared_ptr<const PackageManifest> _manifest;  // set on success
    ESteps _steps = ESteps::None;
};

}  // namespace qel
