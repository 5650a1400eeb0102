#pragma once
// The editor-simulation file system's bundle load: in virtual download
// mode a bundle not yet "downloaded" runs its simulated download first
// (stopped when the caller sets AbortDownloadFile); then the load waits
// its random number of simulated frames and hands over a
// VirtualBundleResult. A synchronous wait skips the frame delay, and is
// refused in virtual WebGL mode.
//
// Made unstarted by DefaultEditorFileSystem::LoadBundleFile; the caller
// owns it. Refers to the file system weakly (the package owns it). Main
// thread only.

#include "core/filesystem/FSLoadBundleOperation.h"
#include "core/manifest/PackageBundle.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qel {

class DefaultEditorFileSystem;
class FSDownloadFileOperation;

class EditorFSLoadBundleOperation : public FSLoadBundleOperation {
public:
    EditorFSLoadBundleOperation(const std::shared_ptr<DefaultEditorFileSystem>& fileSystem,
                                const PackageBundle& bundle);
    ~EditorFSLoadBundleOperation() override;

protected:
    void InternalStart() override;
    void InternalUpdate() override;
    void InternalWaitForAsyncComplete() override;
    std::string InternalGetDesc() const override { return "BundleName : " + _bundle.BundleName; }

private:
    enum class ESteps {
        None = 0,
        CheckExist = 1,
        DownloadFile = 2,
        AbortDownload = 3,
        LoadAssetBundle = 4,
        CheckResult = 5,
        Done = 6
    };
    void Fail(std::string error);  // status and error only

    std::weak_ptr<DefaultEditorFileSystem> _fileSystem;
    PackageBundle _bundle;                                     // a copy for the steps
    const PackageBundle* _bundleRecord;                        // the caller's manifest record, handed to the result
    std::shared_ptr<FSDownloadFileOperation> _downloadFileOp;  // child; kept until this is dropped
    int32_t _asyncSimulateFrame = 0;                           // frames still to wait, drawn at start
    ESteps _steps = ESteps::None;
};

}  // namespace qel
