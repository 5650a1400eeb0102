/*
 * Gives each package name one facade and brings its package up from the files on the device.
 * Create enters the facade in a process-wide map and then starts a coroutine that reads the
 * built-in version, initialises the package and activates that version's manifest. The coroutine
 * leaves its outcome in the facade's flags and error texts, which the readiness calls and the
 * refusal checks for update calls read later. The folder helpers build on one another, and an
 * empty path from one passes through the rest as empty.
 */
#include "facade/EasyPackage.h"

#include "core/entry/QelAssets.h"
#include "core/entry/QelLifecycle.h"
#include "core/filesystem/EFileVerifyLevel.h"
#include "core/filesystem/FileSystemParameters.h"
#include "core/filesystem/FileSystemParametersDefine.h"
#include "core/operations/OperationSystem.h"
#include "core/package/InitializationOperation.h"
#include "core/package/PlayModeParameters.h"
#include "core/package/ResourcePackage.h"
#include "core/package/UpdatePackageManifestOperation.h"
#include "core/utility/PackageVersionRule.h"
#include "core/utility/PathUtility.h"
#include "core/utility/QelAssetSettingsData.h"
#include "core/utility/QelLogger.h"
#include "core/web/NativeWebTextRequestOperation.h"
#include "core/web/WebRequestUtility.h"
#include "filesystems/DefaultFileSystems.h"
#include "filesystems/builtin/BuiltinFileReader.h"
#include "filesystems/cache/CacheManifestFileHelper.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <unordered_map>

namespace qel {

namespace {
// A version file holds one version; anything much longer is not one.
constexpr int64_t VersionFileMaxBytes = 4096;

int32_t g_downloadWatchDogSeconds = EasyPackage::DefaultDownloadWatchDogSeconds;

// "root//" becomes "root", so the single "/" added before a file name is the only one between
// them. The empty check must come first, because back() on an empty string is undefined; a url of
// slashes alone ends up empty.
std::string WithoutTrailingSlashes(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

// Keys compare exactly; entries are only added until the library forgets them.
std::unordered_map<std::string, std::shared_ptr<EasyPackage>>& Registry() {
    // Built on first use, so it does not depend on the order in which the statics of other source
    // files are constructed.
    static std::unordered_map<std::string, std::shared_ptr<EasyPackage>> registry;
    return registry;
}

// Sets the flag however the offline start ends, but not while it is suspended.
struct InitDoneMark {
    // A reference into the facade, so the mark must be destroyed before the facade is.
    bool& initDone;
    ~InitDoneMark() { initDone = true; }
};
}  // namespace

EasyPackage::CdnRemoteServices::CdnRemoteServices(const std::string& url) : _url(WithoutTrailingSlashes(url)) {}

std::string EasyPackage::CdnRemoteServices::GetRemoteMainURL(const std::string& fileName) {
    return _url + "/" + fileName;
}

std::string EasyPackage::CdnRemoteServices::GetRemoteFallbackURL(const std::string& fileName) {
    // Both addresses are the same: there is one content server, and a fallback attempt asks it
    // again.
    return GetRemoteMainURL(fileName);
}

std::shared_ptr<EasyPackage> EasyPackage::Create(const std::string& cdnUrl, const std::string& packageName,
                                                 std::shared_ptr<IDecryptionServices> decryption, bool editorSimulate) {
    if (packageName.empty()) throw std::invalid_argument("packageName is null or empty");
    QelLifecycle::AddLayerReset(&EasyPackage::ForgetAll);
    // Looked up before any set-up, so a repeated Create launches no second offline start and its
    // other arguments are ignored.
    if (auto existing = TryGet(packageName)) return existing;
    if (!QelAssets::IsInitialized()) QelAssets::Initialize();
    RegisterDefaultFileSystems();

    // The constructor is private, which rules out make_shared. A shared_ptr must own the facade
    // before the start below, which calls shared_from_this.
    std::shared_ptr<EasyPackage> facade(new EasyPackage(cdnUrl, packageName, std::move(decryption), editorSimulate));
    // The package can outlive its facade, since ForgetAll clears only the facades; one already
    // registered under this name is taken over.
    facade->_package = QelAssets::TryGetPackage(packageName);
    if (!facade->_package) facade->_package = QelAssets::CreatePackage(packageName);
    // Registered before the start runs, so a coroutine it resumes finds the facade.
    Registry()[packageName] = facade;
    facade->_readyTask = facade->InitializeAndActivateOfflineAsync();
    return facade;
}

std::shared_ptr<EasyPackage> EasyPackage::TryGet(const std::string& packageName) {
    // Uses find, not operator[], which would insert a null facade for an unknown name that later
    // lookups would then meet.
    const auto it = Registry().find(packageName);
    return it == Registry().end() ? nullptr : it->second;
}

void EasyPackage::ForgetAll() {
    // Drops only the map's references. A facade whose coroutine is suspended lives on through that
    // coroutine's own reference.
    Registry().clear();
    g_downloadWatchDogSeconds = DefaultDownloadWatchDogSeconds;
}

void EasyPackage::SetDownloadWatchDogSecondsForTests(int32_t seconds) {
    g_downloadWatchDogSeconds = std::max(seconds, 1);
}

EasyPackage::EasyPackage(const std::string& cdnUrl, const std::string& packageName,
                         std::shared_ptr<IDecryptionServices> decryption, bool editorSimulate)
    : _cdnUrl(WithoutTrailingSlashes(cdnUrl)),
      _packageName(packageName),
      _decryption(std::move(decryption)),
      _editorSimulate(editorSimulate) {}

EasyPackage::~EasyPackage() = default;

// Asks the package itself, while the synchronous loads go by _manifestReady, which only an
// activation through the facade sets.
bool EasyPackage::IsLocallyAvailable() const { return _package && _package->IsManifestLoaded(); }

std::string EasyPackage::CacheFolder() const {
    try {
        const std::string root = QelAssetSettingsData::GetDefaultCacheRoot();
        // An empty root is passed on as empty, so callers can test for it instead of getting a
        // path that lacks its root.
        return root.empty() ? std::string{} : PathUtility::Combine(root, _packageName);
    } catch (const std::exception&) {
        return {};
    }
}

std::string EasyPackage::CacheBundleFilesFolder() const {
    const std::string folder = CacheFolder();
    return folder.empty() ? folder : PathUtility::Combine(folder, "BundleFiles");
}

std::string EasyPackage::CacheManifestFilesFolder() const {
    const std::string folder = CacheFolder();
    return folder.empty() ? folder : PathUtility::Combine(folder, "ManifestFiles");
}

std::string EasyPackage::LastValidPackageVersionFilePath() const {
    const std::string folder = CacheManifestFilesFolder();
    return folder.empty() ? folder : PathUtility::Combine(folder, "LastValidPackageVersion.bytes");
}

std::string EasyPackage::BuiltinPackageFolder() const {
    try {
        const std::string root = QelAssetSettingsData::GetDefaultBuiltinRoot();
        return root.empty() ? std::string{} : PathUtility::Combine(root, _packageName);
    } catch (const std::exception&) {
        return {};
    }
}

Task<void> EasyPackage::WhenReady() const {
    const auto self = shared_from_this();  // the start's task is ours: alive until this resumes
    // Until Create has stored the start's task there is nothing to await, and the call ends at
    // once.
    if (_readyTask.Valid()) co_await _readyTask;
}

// Takes no reference of its own: the calling coroutine must hold the facade alive while it awaits
// this.
Task<void> EasyPackage::AwaitReadyAsync() {
    if (_readyTask.Valid()) co_await _readyTask;
}

// Keeps the pointer, not a copy, so the name must outlive the call, as a string literal does. The
// caller may set up its UpdateCall only after an empty result: that guard clears the mark
// unconditionally, so a refused call holding one would unmark the call still running.
std::string EasyPackage::BeginUpdateCall(const char* call) {
    if (!_runningUpdate) {
        _runningUpdate = call;
        return {};
    }
    _lastError = std::string(call) + " refused: " + _runningUpdate + " is still running.";
    return _lastError;
}

std::string EasyPackage::RefuseUnlessInitialised(const char* call) {
    // An empty _initError here means the start is still under way, so the text tells "not yet"
    // from "failed", and a failure carries its cause.
    if (_initSucceeded) return {};
    _lastError = std::string(call) + " refused: the package did not initialise";
    _lastError += _initError.empty() ? std::string(" (offline start not finished).") : " (" + _initError + ").";
    return _lastError;
}

Task<void> EasyPackage::InitializeAndActivateOfflineAsync() {
    // Keeps the facade alive across suspensions, also past a registry reset.
    const auto self = shared_from_this();
    // Declared after self, so it is destroyed first and writes the flag while the facade is still
    // held.
    InitDoneMark mark{_initDone};
    try {
        // An empty version means no built-in files: the package is then initialised with the cache
        // alone and no manifest is activated.
        const std::string builtinVer = co_await ReadBuiltinVersionAsync(_packageName);
        _hasBuiltin = !builtinVer.empty();
        _builtinVersion = builtinVer;

        auto cacheParameters = FileSystemParameters::CreateDefaultCacheFileSystemParameters(
            std::make_shared<CdnRemoteServices>(_cdnUrl), _decryption);
        cacheParameters.AddParameter(FileSystemParametersDefine::FILE_VERIFY_LEVEL, EFileVerifyLevel::High);
        cacheParameters.AddParameter(FileSystemParametersDefine::DISABLE_ONDEMAND_DOWNLOAD, true);
        // Read after the await above, so the value in force at this moment counts, not the one at
        // the time of Create.
        cacheParameters.AddParameter(FileSystemParametersDefine::DOWNLOAD_WATCH_DOG_TIME, g_downloadWatchDogSeconds);

        HostPlayModeParameters parameters;
        parameters.CacheFileSystemParameters = std::move(cacheParameters);
        if (_hasBuiltin)
            parameters.BuiltinFileSystemParameters =
                FileSystemParameters::CreateDefaultBuiltinFileSystemParameters(_decryption);

        const auto initOp = _package->InitializeAsync(parameters);
        co_await *initOp;
        if (initOp->Status() != EOperationStatus::Succeeded) {
            _lastError = "Initialize failed: " + initOp->Error();
            // Kept apart because _lastError is overwritten by later failures and cleared by a
            // successful load, while RefuseUnlessInitialised needs the original cause.
            _initError = _lastError;
            QelLogger::Error(_lastError);
            co_return;
        }
        // Set before the manifest step, so a built-in manifest that fails to activate does not
        // make RefuseUnlessInitialised turn update calls away.
        _initSucceeded = true;
        if (!_hasBuiltin) co_return;

        const auto manifestOp = _package->UpdateLocalPackageManifestAsync(builtinVer, true);
        co_await *manifestOp;
        if (manifestOp->Status() != EOperationStatus::Succeeded) {
            _lastError = "Builtin manifest activate failed: " + manifestOp->Error();
            QelLogger::Warning(_lastError);
        } else {
            _manifestReady = true;
            _localVersion = builtinVer;
            _lastError.clear();
        }
    } catch (const std::exception& exception) {
        _lastError = std::string("InitializeAndActivateOfflineAsync exception: ") + exception.what();
        // An exception after initialisation concerns the manifest only and must not pass for a
        // failed initialisation.
        if (!_initSucceeded) _initError = _lastError;
        QelLogger::Error(_lastError);
    }
}

// Tries a direct file read, then a web request. The name is taken by value so the coroutine frame
// owns it across suspensions. The path is built outside both try blocks, so an exception there
// reaches the caller's handler.
Task<std::string> EasyPackage::ReadBuiltinVersionAsync(std::string packageName) {
    // The settings' root and file name, as the built-in file system reads them.
    const std::string path = PathUtility::Combine(QelAssetSettingsData::GetDefaultBuiltinRoot(), packageName,
                                                  QelAssetSettingsData::GetPackageVersionFileName(packageName));
    try {
        std::vector<uint8_t> bytes;
        const auto read = CacheManifestFileHelper::ReadBoundedFile(path, VersionFileMaxBytes, bytes);
        if (read == CacheManifestFileHelper::EReadResult::Ok) {
            std::string version(bytes.begin(), bytes.end());
            // Drops a UTF-8 byte order mark, which would otherwise become part of the version: EF
            // BB BF 31 2E 30 leaves "1.0".
            if (version.size() >= 3 && version.compare(0, 3, "\xEF\xBB\xBF") == 0) version.erase(0, 3);
            co_return std::string(PackageVersionRule::Trim(version));
        }
        // Other failed reads pass without a message, as the file may be reachable only through the
        // request below. An oversized file goes on to that request too, which carries the same
        // 4096-byte limit.
        if (read == CacheManifestFileHelper::EReadResult::TooLarge)
            QelLogger::Warning("[EasyPackage] read builtin version failed: the version file is too large : " + path);
    } catch (const std::exception& exception) {
        QelLogger::Warning(std::string("[EasyPackage] read builtin version failed: ") + exception.what());
    }

    // Inside an application package the file is reachable only by its file
    // URL; the request is bounded in size and time (60 s), and awaited as an
    // operation instead of a poll that could run forever.
    try {
        const auto request = std::make_shared<NativeWebTextRequestOperation>(
            WebRequestUtility::ConvertToFileUrl(path), BuiltinFileReader::RequestTimeout,
            static_cast<uint64_t>(VersionFileMaxBytes));
        OperationSystem::StartOperation("", request);
        co_await *request;
        // An empty body counts as a failure and is logged.
        if (request->Status() == EOperationStatus::Succeeded && !request->Result().empty())
            co_return std::string(PackageVersionRule::Trim(request->Result()));
        QelLogger::Warning("[EasyPackage] read builtin version via WebRequest failed: " + request->Error() +
                           " url=" + path);
    } catch (const std::exception& exception) {
        QelLogger::Warning(std::string("[EasyPackage] read builtin version via WebRequest exception: ") +
                           exception.what());
    }
    // The caller cannot tell a failed read from a package without built-in files; both start with
    // the cache alone.
    co_return std::string{};
}

}  // namespace qel
