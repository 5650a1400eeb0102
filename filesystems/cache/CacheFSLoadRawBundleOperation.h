#pragma once
// Serves one raw bundle (a plain file, never opened here) from the cache:
// a cached copy at once, else an on-demand download first (unless
// on-demand download is off). A cached file recorded under another
// extension than the current setting is moved to the load path first.
//
// Made unstarted by DefaultCacheFileSystem::LoadBundleFile; run by a bundle
// loader, which takes Result. Refers to the file system weakly. Main thread only.

#include "filesystems/cache/CacheFSLoadBundleOperationBase.h"

#include <memory>
#include <string>

namespace qel {

class DefaultCacheFileSystem;

class CacheFSLoadRawBundleOperation : public CacheFSLoadBundleOperationBase {
public:
    CacheFSLoadRawBundleOperation(const std::shared_ptr<DefaultCacheFileSystem>& fileSystem,
                                  const PackageBundle& bundle);
    ~CacheFSLoadRawBundleOperation() override;

protected:
    void InternalStart() override;
    void InternalUpdate() override;
    void InternalWaitForAsyncComplete() override;

private:
    enum class ESteps { None, CheckExist, DownloadFile, AbortDownload, LoadCacheRawBundle, Done };

    void Fail(std::string error, bool logError);

    ESteps _steps = ESteps::None;
};

}  // namespace qel
