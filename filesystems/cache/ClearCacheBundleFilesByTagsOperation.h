#pragma once
// Deletes the recorded bundles that the active manifest lists with any of
// the given tags, spread over frames; bundles the manifest does not list
// stay. Fails without an active manifest or with a parameter that is not
// texts. Main thread only.

#include "filesystems/cache/ClearCacheBundleFilesByTextsOperation.h"

#include <any>
#include <memory>
#include <string>
#include <vector>

namespace qel {

class ClearCacheBundleFilesByTagsOperation : public ClearCacheBundleFilesByTextsOperation {
public:
    ClearCacheBundleFilesByTagsOperation(std::shared_ptr<DefaultCacheFileSystem> fileSystem,
                                         std::shared_ptr<const PackageManifest> manifest, std::any clearParam);

protected:
    std::vector<std::string> Select(const DefaultCacheFileSystem& fileSystem) const override;
};

}  // namespace qel
