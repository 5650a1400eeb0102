#pragma once
// What the cache's two bundle loads share: the bundle they serve and the
// on-demand download they run first when the cache lacks it (retried
// without limit from the content server's main and fallback URLs). Each
// load keeps its own steps; these helpers only report how the download
// stands. Refers to the file system weakly (the package owns it). Main
// thread only.

#include "core/filesystem/FSLoadBundleOperation.h"
#include "core/manifest/PackageBundle.h"

#include <memory>
#include <string>

namespace qel {

class DefaultCacheFileSystem;
class FSDownloadFileOperation;

class CacheFSLoadBundleOperationBase : public FSLoadBundleOperation {
public:
    ~CacheFSLoadBundleOperationBase() override;

protected:
    CacheFSLoadBundleOperationBase(const std::shared_ptr<DefaultCacheFileSystem>& fileSystem,
                                   const PackageBundle& bundle);

    enum class EDownload { Running, Succeeded, Failed };
    // One update of the download: started as a child the first time, run
    // to its end within a synchronous wait; the progress values follow it.
    EDownload UpdateDownload(DefaultCacheFileSystem& fileSystem);
    // The caller asked to stop: aborts the download when there is one.
    void AbortDownload();
    // One update of an aborted download; true once it has wound down (or never began).
    bool UpdateAbortedDownload();
    const std::string& DownloadError() const;

    std::string InternalGetDesc() const override { return "BundleName : " + _bundle.BundleName; }

    std::weak_ptr<DefaultCacheFileSystem> _fileSystem;
    PackageBundle _bundle;               // a copy for the steps
    const PackageBundle* _bundleRecord;  // the caller's manifest record, handed to the result

private:
    std::shared_ptr<FSDownloadFileOperation> _downloadFileOp;  // child; kept until this is dropped
};

}  // namespace qel
