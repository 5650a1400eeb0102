/*
 * Takes a package from initialisation to destruction and starts its work on the operation system.
 * InitializeAsync builds a resource manager and the play mode that answers its bundle queries;
 * manifest, cache and unload requests then run as operations over that pair. The initialisation
 * state is written by the completion handler or, when that never comes, by InitializeStatus, and
 * is cleared by DestroyPackage. Requests made while the pair does not exist work on temporary
 * empty objects.
 */
#include "core/package/ResourcePackage.h"

#include "core/filesystem/ClearCacheFilesOptions.h"
#include "core/manifest/PackageManifest.h"
#include "core/operations/OperationSystem.h"
#include "core/package/ClearCacheFilesOperation.h"
#include "core/package/DestroyOperation.h"
#include "core/package/InitializationOperation.h"
#include "core/package/LocalManifestLoaders.h"
#include "core/package/PlayModeImpl.h"
#include "core/package/PlayModeParameters.h"
#include "core/package/PreDownloadContentOperation.h"
#include "core/package/RequestPackageVersionOperation.h"
#include "core/package/UpdatePackageManifestOperation.h"
#include "core/resource/PackageResourceManager.h"
#include "core/resource/UnloadAllAssetsOperation.h"
#include "core/resource/UnloadUnusedAssetsOperation.h"
#include "core/utility/NotImplemented.h"
#include "core/utility/QelLogger.h"
#include "core/utility/StringUtility.h"

#include <stdexcept>

namespace qel {

namespace {
// Used when the operation object is gone and its own error can no longer be read.
const char* const DroppedInitializationText =
    "The initialization operation was dropped before it completed ! Please initialize the package again.";
}  // namespace

ResourcePackage::ResourcePackage(std::string packageName) : PackageName(std::move(packageName)) {}

ResourcePackage::~ResourcePackage() {
    // A package dropped without its destroy (QelAssets::Destroy forgets the
    // registry) still ends its file systems, so none is left without OnDestroy.
    if (_playModeImpl) _playModeImpl->DestroyFileSystem();
}

// --- Life cycle ---

EOperationStatus ResourcePackage::InitializeStatus() {
    if (_initializeStatus == EOperationStatus::Processing) {
        // An abort (QelAssets::Destroy, ClearPackageOperation) ends the
        // operation without finalising it, and a scheduler reset drops it:
        // either way the completion handler never comes, so read the end here.
        const auto operation = _initializeOperation.lock();
        // The package holds the operation weakly. Once it has expired it can never report an end,
        // and a status left at Processing would make InitializeAsync refuse every new attempt.
        if (!operation) {
            _initializeStatus = EOperationStatus::Failed;
            _initializeError = DroppedInitializationText;
            QelLogger::Error(_initializeError);
        } else if (operation->IsDone()) {
            // This also clears _initializeOperation, so a completion handler that does come later
            // is ignored.
            OnInitializeCompleted(*operation);
        }
    }
    return _initializeStatus;
}

// Allowed on a fresh or destroyed package and again after a failed attempt; while an earlier
// initialisation runs or has succeeded it throws. The order is fixed: check the parameters, tear
// down what a failed attempt left, build the new manager and play mode, then start the operation.
std::shared_ptr<InitializationOperation> ResourcePackage::InitializeAsync(const InitializeParameters& parameters) {
    // Every check comes before anything is undone: a refused call leaves
    // the package, its failed play mode included, exactly as it was.
    // (No parameters cannot happen with a reference.)
    if (_isInitialize && InitializeStatus() != EOperationStatus::Failed)
        throw std::logic_error("ResourcePackage is initialized yet.");
    if (dynamic_cast<const EditorSimulateModeParameters*>(&parameters) != nullptr)
        throw std::invalid_argument("Editor simulate mode only support native editor.");
    // 1 is the smallest accepted value; 0 and negative numbers throw.
    if (parameters.BundleLoadingMaxConcurrency <= 0)
        throw std::invalid_argument("BundleLoadingMaxConcurrency value must be greater than zero.");
    EPlayMode playMode;
    if (dynamic_cast<const OfflinePlayModeParameters*>(&parameters) != nullptr) playMode = EPlayMode::OfflinePlayMode;
    else if (dynamic_cast<const HostPlayModeParameters*>(&parameters) != nullptr) playMode = EPlayMode::HostPlayMode;
    else if (dynamic_cast<const WebPlayModeParameters*>(&parameters) != nullptr) playMode = EPlayMode::WebPlayMode;
    else if (dynamic_cast<const CustomPlayModeParameters*>(&parameters) != nullptr)
        playMode = EPlayMode::CustomPlayMode;
    else throw NotImplemented("");
    // Web parameters are recognised above only to be refused with this message instead of
    // NotImplemented, so the switch below has no case for them.
    if (playMode == EPlayMode::WebPlayMode) throw std::invalid_argument("WebPlayMode only support WebGL plateform !");

    // Undo a failed initialisation.
    _isInitialize = false;
    _initializeStatus = EOperationStatus::None;
    _initializeError.clear();
    // Forgetting the old operation makes a late completion of it fail the identity test in
    // OnInitializeCompleted.
    _initializeOperation.reset();

    // The file systems of a failed attempt are destroyed, not just dropped:
    // they may hold open files or running transfers.
    if (_playModeImpl) _playModeImpl->DestroyFileSystem();
    if (_resourceManager) {
        _resourceManager->Destroy();
        _resourceManager.reset();
    }
    _playMode = playMode;
    _resourceManager = std::make_shared<PackageResourceManager>(PackageName);
    _playModeImpl = std::make_shared<PlayModeImpl>(PackageName, playMode);
    // The same object as _playModeImpl, seen as a bundle query, so the manager's questions reach
    // the file systems that the operation below will fill.
    _bundleQuery = _playModeImpl;
    _resourceManager->Initialize(parameters, _bundleQuery);

    std::shared_ptr<InitializationOperation> operation;
    switch (playMode) {
        case EPlayMode::OfflinePlayMode:
            // The static casts in this switch are valid because playMode was chosen by a
            // successful dynamic_cast to the same type.
            operation = _playModeImpl->InitializeAsync(
                static_cast<const OfflinePlayModeParameters&>(parameters).BuiltinFileSystemParameters);
            break;
        case EPlayMode::HostPlayMode: {
            const auto& host = static_cast<const HostPlayModeParameters&>(parameters);
            // Order matters, since the last file system is the main one. With both given, the
            // cache file system answers version requests and loads manifests; with the cache field
            // empty, the builtin one does.
            operation =
                _playModeImpl->InitializeAsync(host.BuiltinFileSystemParameters, host.CacheFileSystemParameters);
            break;
        }
        case EPlayMode::CustomPlayMode:
            // The list order is kept, so the caller's last entry becomes the main file system.
            operation = _playModeImpl->InitializeAsync(
                static_cast<const CustomPlayModeParameters&>(parameters).FileSystemParameterList);
            break;
        default: throw std::logic_error("Should never get here !");
    }

    _isInitialize = true;
    _initializeStatus = EOperationStatus::Processing;
    // Stored before the handler is added, because OnInitializeCompleted accepts only the operation
    // held here.
    _initializeOperation = operation;
    OperationSystem::StartOperation(PackageName, operation);
    // Weak: the operation must not keep a package alive that its registry dropped.
    operation->Completed().Add([weak = weak_from_this()](AsyncOperationBase& op) {
        if (const auto package = weak.lock()) package->OnInitializeCompleted(static_cast<InitializationOperation&>(op));
    });
    return operation;
}

// Copies the final status and error into the package, since the operation, held only weakly, may
// be gone when they are asked for. It can be reached from the completion handler and from
// InitializeStatus; the first call resets the pointer, so a second one for the same operation
// changes nothing and logs nothing.
void ResourcePackage::OnInitializeCompleted(const InitializationOperation& operation) {
    // Only the running initialisation writes the status: one aborted earlier
    // may still be finalised after a new one has begun.
    const auto current = _initializeOperation.lock();
    if (current.get() != &operation) return;
    _initializeOperation.reset();
    _initializeStatus = operation.Status();
    _initializeError = operation.Error();
    if (_initializeStatus != EOperationStatus::Succeeded) QelLogger::Error(_initializeError);
}

// Needs a package owned by a std::shared_ptr; otherwise shared_from_this throws std::bad_weak_ptr.
std::shared_ptr<DestroyOperation> ResourcePackage::DestroyAsync() {
    UnloadAllAssetsOptions options;
    options.ReleaseAllHandles = true;
    options.LockLoadOperationDuringUnload = true;
    auto operation = std::make_shared<DestroyOperation>(shared_from_this(), options);
    // Under no name: its last step clears the package's operations and must not clear itself.
    OperationSystem::StartOperation("", operation);
    return operation;
}

// Returns the package to its uninitialised state, after which InitializeAsync is accepted again.
// Calling it twice does no harm, because both objects are tested before use. _playMode keeps its
// last value.
void ResourcePackage::DestroyPackage() {
    // Whatever exists goes, initialised or not: a refused re-initialisation
    // may have left a failed play mode whose file systems still need OnDestroy.
    _isInitialize = false;
    _initializeError.clear();
    _initializeStatus = EOperationStatus::None;
    _initializeOperation.reset();
    if (_resourceManager) {
        _resourceManager->Destroy();
        _resourceManager.reset();
    }
    if (_playModeImpl) {
        _playModeImpl->DestroyFileSystem();
        _playModeImpl.reset();
    }
    // Points to the same object as _playModeImpl, so it must be reset too before the package has
    // let go of the play mode.
    _bundleQuery.reset();
}

// Asks InitializeStatus() instead of reading the field, so an aborted or dropped initialisation is
// reported as failed and not as still running.
void ResourcePackage::DebugCheckInitialize(bool checkActiveManifest) {
    const auto status = InitializeStatus();
    if (status == EOperationStatus::Failed) throw std::logic_error("Package initialize failed ! " + _initializeError);
    // Covers both a package never initialised (None) and one still at work (Processing).
    if (status != EOperationStatus::Succeeded) throw std::logic_error("Package initialize not completed !");
    // Checked separately because initialisation alone sets no manifest; a manifest update does.
    if (checkActiveManifest && !IsManifestLoaded()) throw std::logic_error("Can not found active package manifest !");
}

// Null means no particular type and passes. Otherwise the type must be engine::Object or derived
// from it, but not engine::Component or derived from that: a component type fails even though
// isObject may be true. The equality tests cover the two base types themselves.
void ResourcePackage::DebugCheckAssetLoadType(const engine::Type* type) {
    if (type == nullptr) return;
    const auto* object = engine::TypeOf<engine::Object>();
    const auto* component = engine::TypeOf<engine::Component>();
    const bool isObject = type == object || type->IsSubclassOf(object);
    const bool isComponent = type == component || type->IsSubclassOf(component);
    if (isComponent || !isObject)
        throw std::invalid_argument("Load asset type is invalid : " + type->FullName() + " !");
}

DebugPackageData ResourcePackage::GetDebugPackageData() const {
    DebugPackageData data;
    data.PackageName = PackageName;
    // No resource manager before initialisation and after destruction: nothing is loaded then.
    if (_resourceManager) {
        data.ProviderInfos = _resourceManager->GetDebugProviderInfos();
        data.BundleInfos = _resourceManager->GetDebugBundleInfos();
    }
    // Looked up by package name in the operation system, so operations are listed even while there
    // is no resource manager.
    data.OperationInfos = OperationSystem::GetDebugOperationInfos(PackageName);
    return data;
}

// The substitute has no file systems and is not stored, so each call without a play mode makes a
// new one. A version request over it, for example, finds no main file system and ends as a failed
// operation.
std::shared_ptr<PlayModeImpl> ResourcePackage::PlayModeOrEmpty() {
    if (_playModeImpl) return _playModeImpl;
    return std::make_shared<PlayModeImpl>(PackageName, _playMode);
}

// The substitute is neither initialised nor stored, so an unload request over it cannot affect a
// manager created later.
std::shared_ptr<PackageResourceManager> ResourcePackage::ResourceManagerOrEmpty() {
    if (_resourceManager) return _resourceManager;
    return std::make_shared<PackageResourceManager>(PackageName);
}

// --- Version and manifest ---

std::shared_ptr<RequestPackageVersionOperation> ResourcePackage::RequestPackageVersionAsync(bool appendTimeTicks,
                                                                                            int32_t timeout) {
    // The play mode returns the operation unstarted. Starting it under PackageName places it among
    // the operations that destroying the package clears.
    auto operation = PlayModeOrEmpty()->RequestPackageVersionAsync(appendTimeTicks, timeout);
    OperationSystem::StartOperation(PackageName, operation);
    return operation;
}

std::shared_ptr<UpdatePackageManifestOperation> ResourcePackage::UpdatePackageManifestAsync(
    const std::string& packageVersion, int32_t timeout) {
    // Only a warning: the update goes ahead with the bundles still loaded.
    if (_resourceManager && _resourceManager->HasAnyLoader()) {
        QelLogger::Warning(
            "Found loaded bundle before update manifest ! Recommended to call the  UnloadAllAssetsAsync method to "
            "release loaded bundle !");
    }
    auto operation = PlayModeOrEmpty()->UpdatePackageManifestAsync(packageVersion, timeout);
    OperationSystem::StartOperation(PackageName, operation);
    return operation;
}

// Takes the manifest from a load chosen here among the package's file systems. When none offers
// one it throws at once, so the caller gets an exception and not a failed operation.
std::shared_ptr<UpdatePackageManifestOperation> ResourcePackage::UpdateLocalPackageManifestAsync(
    const std::string& packageVersion, bool builtin) {
    // Reaches only the update operation; the candidate loads are made without it.
    constexpr int32_t timeout = 60;
    const auto impl = PlayModeOrEmpty();
    // Every recognised file system makes a candidate and the last one wins;
    // the earlier candidates go out of scope unstarted, so they never touch their files.
    std::shared_ptr<FSLoadPackageManifestOperation> candidate;
    for (const auto& fileSystem : impl->FileSystems()) {
        // Null leaves the earlier candidate in place. If the first and second of three file
        // systems give a load and the third gives null, the second one's load is used.
        if (auto load = LocalManifestLoaders::CreateLoad(fileSystem, packageVersion, builtin))
            candidate = std::move(load);
    }
    // Also reached without a play mode, whose empty substitute has no file systems to go through.
    if (!candidate) {
        throw std::logic_error(StringUtility::Format("Local manifest file system missing: {0}, builtin={1}",
                                                     PackageName, builtin ? "True" : "False"));
    }
    auto operation = std::make_shared<UpdatePackageManifestOperation>(impl, packageVersion, timeout, candidate);
    OperationSystem::StartOperation(PackageName, operation);
    return operation;
}

std::shared_ptr<PreDownloadContentOperation> ResourcePackage::PreDownloadContentAsync(const std::string& packageVersion,
                                                                                      int32_t timeout) {
    // The active manifest stays as it is. The lists of this operation become empty once the
    // package is destroyed or initialised again.
    auto operation = PlayModeOrEmpty()->PreDownloadContentAsync(packageVersion, timeout);
    OperationSystem::StartOperation(PackageName, operation);
    return operation;
}

std::shared_ptr<ClearCacheFilesOperation> ResourcePackage::ClearCacheFilesAsync(EFileClearMode clearMode,
                                                                                std::any clearParam) {
    // Turns the mode into its name so that both overloads share one path; the explicit std::string
    // selects the overload below.
    return ClearCacheFilesAsync(std::string(EFileClearModeName(clearMode)), std::move(clearParam));
}

std::shared_ptr<ClearCacheFilesOperation> ResourcePackage::ClearCacheFilesAsync(const std::string& clearMode,
                                                                                std::any clearParam) {
    ClearCacheFilesOptions options;
    options.ClearMode = clearMode;
    options.ClearParam = std::move(clearParam);
    auto operation = PlayModeOrEmpty()->ClearCacheFilesAsync(options);
    OperationSystem::StartOperation(PackageName, operation);
    return operation;
}

// --- Unloading ---

std::shared_ptr<UnloadAllAssetsOperation> ResourcePackage::UnloadAllAssetsAsync() {
    return UnloadAllAssetsAsync(UnloadAllAssetsOptions());
}

std::shared_ptr<UnloadAllAssetsOperation> ResourcePackage::UnloadAllAssetsAsync(const UnloadAllAssetsOptions& options) {
    // The operation is given the manager of this moment; a later initialisation creates a new
    // manager, which this operation does not receive.
    auto operation = std::make_shared<UnloadAllAssetsOperation>(ResourceManagerOrEmpty(), options);
    OperationSystem::StartOperation(PackageName, operation);
    return operation;
}

std::shared_ptr<UnloadUnusedAssetsOperation> ResourcePackage::UnloadUnusedAssetsAsync(int32_t loopCount) {
    auto operation = std::make_shared<UnloadUnusedAssetsOperation>(ResourceManagerOrEmpty(), loopCount);
    OperationSystem::StartOperation(PackageName, operation);
    return operation;
}

// --- Active manifest ---

std::shared_ptr<const PackageManifest> ResourcePackage::ActiveManifest() const {
    // Null before initialisation, after destruction, and in between until a manifest has been set.
    // Returned by value, so the caller's manifest outlives a later update.
    return _playModeImpl ? _playModeImpl->ActiveManifest() : nullptr;
}

bool ResourcePackage::IsManifestLoaded() const { return ActiveManifest() != nullptr; }

std::string ResourcePackage::GetPackageVersion() const {
    // The local pointer keeps the manifest alive while it is read.
    const auto manifest = ActiveManifest();
    return manifest ? manifest->PackageVersion : std::string();
}

std::string ResourcePackage::GetPackageNote() const {
    const auto manifest = ActiveManifest();
    return manifest ? manifest->PackageNote : std::string();
}

PackageDetails ResourcePackage::GetPackageDetails() const {
    const auto manifest = ActiveManifest();
    // Without an active manifest the caller gets default-constructed details, not an error.
    return manifest ? manifest->GetPackageDetails() : PackageDetails();
}

}  // namespace qel
