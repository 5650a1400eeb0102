#pragma once
// Deletes, for each given asset location, the main bundle of the asset it
// names (not its dependencies), spread over frames; fails without an
// active manifest or with a parameter that is not texts. Main thread only.

#include "filesystems/cache/ClearCacheBundleFilesByTextsOperation.h"

#include <any>
#include <memory>
#include <string>
#include <vector>

namespace qel {

class ClearCacheBundleFilesByLocationsOperation : public ClearCacheBundleFilesByTextsOperation {
public:
    ClearCacheBundleFilesByLocationsOperation(std::shared_ptr<DefaultCacheFileSystem> fileSystem,
                                              std::shared_ptr<const PackageManifest> manifest, std::any clearParam);

protected:
    std::vector<std::string> Select(const DefaultCacheFileSystem& fileSystem) const override;
};

}  // namespace qel
