/*
 * Plays a file system whose answers and timing come from a setup object shared with the test.
 * Calls to create, initialise, load, clear, download or destroy append a line to the setup's
 * record, while the ownership and need checks only read its sets. The requests return operations
 * that count down updates and then succeed or fail. A finished download writes its bundle name
 * back into the setup, so later checks see it as present. SetParameter must hand over the setup
 * before OnCreate or any other call.
 */
#include "tests/support/PackageTestFileSystem.h"

#include "core/filesystem/FSClearCacheFilesCompleteOperation.h"

#include <stdexcept>

namespace qel::test {

namespace {

// Ends after a number of updates, with an error or not; `finish` runs on success.
template <typename TBase>
class DelayedOperation : public TBase {
public:
    DelayedOperation(int frames, std::string error, std::function<void(TBase&)> finish = {})
        : _frames(frames), _error(std::move(error)), _finish(std::move(finish)) {}

protected:
    // The start counts as a step: with 0 frames the operation ends right here, with 2 the start
    // and the first update return early and the second update ends it.
    void InternalStart() override { Step(); }
    void InternalUpdate() override { Step(); }
    void InternalWaitForAsyncComplete() override {
        // Drops the remaining frames so that this single step ends the operation, with the same
        // error or result as a normal run.
        _frames = 0;
        Step();
    }

private:
    void Step() {
        if (_frames-- > 0) return;
        if (!_error.empty()) {
            this->SetStatus(EOperationStatus::Failed);
            this->SetError(_error);
            return;
        }
        // Fills in the result before the status changes, so whoever sees Succeeded also finds the
        // result.
        if (_finish) _finish(*this);
        this->SetStatus(EOperationStatus::Succeeded);
    }

    int _frames;
    std::string _error;
    std::function<void(TBase&)> _finish;
};

// Downloads by counting: half the bytes after the first update, all at the end.
class TestDownloadOperation : public FSDownloadFileOperation {
public:
    // _frames reads the member _setup because the parameter has been moved from by then; this
    // relies on _setup being declared before _frames.
    TestDownloadOperation(std::shared_ptr<PackageTestSetup> setup, const PackageBundle& bundle)
        : FSDownloadFileOperation(bundle), _setup(std::move(setup)), _frames(_setup->DownloadFrames) {}

protected:
    void InternalStart() override {}
    void InternalUpdate() override {
        // With DownloadFrames 3, updates one and two report half and the third ends the download;
        // 1 or less ends it on the first update.
        if (--_frames > 0) {
            DownloadedBytes = Bundle.FileSize / 2;
            DownloadProgress = 0.5f;
            return;
        }
        // Looked up only when the download ends, so a test can still change DownloadFail while it
        // runs.
        if (_setup->DownloadFail.contains(Bundle.BundleName)) {
            SetStatus(EOperationStatus::Failed);
            SetError("Test download failed : " + Bundle.BundleName);
            return;
        }
        DownloadedBytes = Bundle.FileSize;
        DownloadProgress = 1.0f;
        _setup->Held.insert(Bundle.BundleName);
        SetStatus(EOperationStatus::Succeeded);
    }

private:
    std::shared_ptr<PackageTestSetup> _setup;
    int _frames;
};

}  // namespace

void PackageTestFileSystem::Register() {
    // The factory creates the object without a setup; it arrives later through SetParameter.
    FileSystemParameters::RegisterFileSystemClass(ClassName, [] { return std::make_shared<PackageTestFileSystem>(); });
}

FileSystemParameters PackageTestFileSystem::Parameters(const std::shared_ptr<PackageTestSetup>& setup) {
    FileSystemParameters parameters(ClassName, setup->Root);
    // Passes the shared pointer itself, so test and file system work on the same setup and changes
    // made later take effect.
    parameters.AddParameter(SetupParameter, setup);
    return parameters;
}

const std::string& PackageTestFileSystem::FileRoot() const { return _setup->Root; }

std::shared_ptr<FSInitializeFileSystemOperation> PackageTestFileSystem::InitializeFileSystemAsync() {
    _setup->Calls.push_back("Init");
    // Frames and error are copied at the call; changing them afterwards affects only later
    // initialisations.
    return std::make_shared<DelayedOperation<FSInitializeFileSystemOperation>>(_setup->InitFrames, _setup->InitError);
}

std::shared_ptr<FSLoadPackageManifestOperation> PackageTestFileSystem::LoadPackageManifestAsync(
    const std::string& packageVersion, int32_t) {
    _setup->Calls.push_back("Manifest " + packageVersion);
    const auto found = _setup->Manifests.find(packageVersion);
    // An unknown version fails after the same ManifestFrames as a successful load, not at once.
    if (found == _setup->Manifests.end())
        return std::make_shared<DelayedOperation<FSLoadPackageManifestOperation>>(
            _setup->ManifestFrames, "Not found manifest : " + packageVersion);
    auto manifest = found->second;
    // The lambda holds its own pointer, so the manifest outlives a change to the map during the
    // load.
    return std::make_shared<DelayedOperation<FSLoadPackageManifestOperation>>(
        _setup->ManifestFrames, "", [manifest](FSLoadPackageManifestOperation& op) { op.Manifest = manifest; });
}

std::shared_ptr<FSRequestPackageVersionOperation> PackageTestFileSystem::RequestPackageVersionAsync(bool, int32_t) {
    _setup->Calls.push_back("Version");
    auto version = _setup->Version;
    return std::make_shared<DelayedOperation<FSRequestPackageVersionOperation>>(
        0, _setup->VersionError, [version](FSRequestPackageVersionOperation& op) { op.PackageVersion = version; });
}

// Records the mode and reports the outcome but leaves Held alone, so Exists answers the same after
// a successful clear.
std::shared_ptr<FSClearCacheFilesOperation> PackageTestFileSystem::ClearCacheFilesAsync(
    const std::shared_ptr<const PackageManifest>&, const ClearCacheFilesOptions& options) {
    _setup->Calls.push_back("Clear " + options.ClearMode);
    return std::make_shared<DelayedOperation<FSClearCacheFilesOperation>>(0, _setup->ClearError);
}

std::shared_ptr<FSDownloadFileOperation> PackageTestFileSystem::DownloadFileAsync(const PackageBundle& bundle,
                                                                                  const DownloadFileOptions& options) {
    _setup->Calls.push_back("Download " + bundle.BundleName);
    _setup->DownloadOptions.emplace_back(bundle.BundleName, options.FailedTryAgain);
    return std::make_shared<TestDownloadOperation>(_setup, bundle);
}

void PackageTestFileSystem::SetParameter(const std::string& name, const std::any& value) {
    if (name != SetupParameter) throw std::invalid_argument("Unknown test parameter : " + name);
    _setup = FileSystemParameters::ToService<PackageTestSetup>(value);
}

void PackageTestFileSystem::OnCreate(const std::string& packageName, const std::string& packageRoot) {
    // Checked first, since the lines below and nearly every other method dereference _setup.
    if (!_setup) throw std::logic_error("PackageTestFileSystem needs its setup parameter");
    BundleTestFileSystem::OnCreate(packageName, packageRoot);
    _setup->Calls.push_back("Create");
    // shared_from_this needs an object owned by a shared_ptr, as the registered factory makes it.
    // The stored pointer keeps the object alive after OnDestroy, so a test can still read
    // Destroyed.
    _setup->Instances.push_back(std::static_pointer_cast<PackageTestFileSystem>(shared_from_this()));
}

void PackageTestFileSystem::OnDestroy() {
    _setup->Calls.push_back("Destroy");
    Destroyed = true;
}

bool PackageTestFileSystem::OwnsBundle(const PackageBundle& bundle) {
    return _setup->OwnsAll || _setup->Owned.contains(bundle.BundleName);
}

bool PackageTestFileSystem::Exists(const PackageBundle& bundle) { return _setup->Held.contains(bundle.BundleName); }

bool PackageTestFileSystem::NeedDownload(const PackageBundle& bundle) {
    // With Remote false nothing needs a download, even an owned bundle that is not held.
    return _setup->Remote && OwnsBundle(bundle) && !Exists(bundle);
}

bool PackageTestFileSystem::NeedUnpack(const PackageBundle& bundle) {
    return _setup->Unpack.contains(bundle.BundleName);
}

bool PackageTestFileSystem::NeedImport(const PackageBundle& bundle) {
    return _setup->Import.contains(bundle.BundleName);
}

std::string PackageTestFileSystem::GetBundleFilePath(const PackageBundle& bundle) {
    return _setup->Root + "/" + bundle.BundleName;
}

}  // namespace qel::test
