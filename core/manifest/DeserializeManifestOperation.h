#pragma once
// Reads a binary manifest step by step: the restore service first, then the
// header, then one record at a time, then the links between them, yielding
// to the next frame whenever the scheduler's time slice is spent (never
// while waited for synchronously).
//
// Owned by whoever started it (a file-system operation, or ManifestTools for
// a synchronous read); it holds the file bytes until released. The manifest
// it builds is handed out only after the whole read succeeded; a failed read
// leaves Manifest() null and the reason in Error(). It logs nothing but the
// manifest's extensionless-location warnings. Main thread.

#include "core/manifest/PackageManifest.h"
#include "core/operations/AsyncOperationBase.h"
#include "core/utility/BufferReader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace qel {

class IManifestRestoreServices;

class DeserializeManifestOperation : public AsyncOperationBase {
public:
    enum class ESteps {
        None = 0,
        RestoreFileData = 1,
        DeserializeFileHeader = 2,
        PrepareAssetList = 3,
        DeserializeAssetList = 4,
        PrepareBundleList = 5,
        DeserializeBundleList = 6,
        InitManifest = 7,
        Done = 8,
    };

    // The services may be null (the bytes are read as stored).
    DeserializeManifestOperation(std::shared_ptr<IManifestRestoreServices> services, std::vector<uint8_t> binaryData);

    // The result; null until the read succeeded.
    const std::shared_ptr<const PackageManifest>& Manifest() const { return _result; }
    std::string ClassName() const override { return "DeserializeManifestOperation"; }

protected:
    void InternalStart() override;
    void InternalUpdate() override;
    void InternalWaitForAsyncComplete() override;

private:
    void ReadHeader();
    // Reads the count that starts a list; throws unless it is plausible for
    // the bytes left, so nothing is allocated from a hostile count.
    int32_t ReadCount(const char* what, size_t minimumRecordSize);
    // One record each; false when the frame's slice is spent and records remain.
    bool ReadAssets();
    bool ReadBundles();
    bool ShouldYield() const;

    std::shared_ptr<IManifestRestoreServices> _services;  // may be null
    std::vector<uint8_t> _sourceData;                     // the file bytes; replaced by the restored image
    std::optional<BufferReader> _buffer;                  // over _sourceData, made after the restore
    int32_t _packageAssetCount = 0;                       // assets still to read
    int32_t _packageBundleCount = 0;                      // bundles still to read
    int32_t _progressTotalValue = 0;                      // length of the list being read
    ESteps _steps = ESteps::None;
    bool _replacePath = false;                       // fixed when the asset list starts
    std::shared_ptr<PackageManifest> _manifest;      // being built
    PackageManifest::LinkProgress _linkProgress;     // where the linking resumes
    std::shared_ptr<const PackageManifest> _result;  // set on success
};

}  // namespace qel
