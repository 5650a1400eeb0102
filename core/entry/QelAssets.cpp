/*
 * Keeps the asset system's session: an initialized flag, the driver object, the package registry
 * and the default package, all in one State. Initialize opens the session and starts the operation
 * system, Update advances the operations while it is open, and Destroy stops the operations and
 * requests before it unloads bundles and drops the packages. Registry calls by name throw outside
 * a session. The default package is held apart from the registry, and after Destroy the system can
 * be initialized again.
 */
#include "core/entry/QelAssets.h"

#include "core/entry/QelAssetsDriver.h"
#include "core/operations/OperationSystem.h"
#include "core/utility/QelLogger.h"
#include "core/web/NativeWebRequestOperation.h"
#include "core/web/WebRequestUtility.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"

#include <algorithm>
#include <stdexcept>

namespace qel {

namespace {
struct State {
    bool isInitialize = false;
    std::shared_ptr<engine::GameObject> driver;              // the persistent driver object; the world owns it too
    std::vector<std::shared_ptr<ResourcePackage>> packages;  // the registry, in creation order; owns them
    std::shared_ptr<ResourcePackage> defaultPackage;         // the shortcuts' target; written by SetDefaultPackage
};
// Built on first use, so code that runs during static initialization can call in without depending
// on the order of source files.
State& S() {
    static State state;
    return state;
}

// Every registry call by name checks these first, in this order.
void CheckRegistryCall(const std::string& packageName) {
    if (!S().isInitialize) throw std::logic_error("QelAssets not initialize !");
    if (packageName.empty()) throw std::invalid_argument("Package name is null or empty !");
}

// A linear search by exact name. CreatePackage refuses a name that is taken, so the first match is
// enough.
std::shared_ptr<ResourcePackage> FindPackage(const std::string& packageName) {
    for (const auto& package : S().packages)
        if (package->PackageName == packageName) return package;
    return nullptr;
}
}  // namespace

bool QelAssets::IsInitialized() { return S().isInitialize; }

void QelAssets::Initialize(std::shared_ptr<ILogger> logger) {
    auto& s = S();
    // A repeated call only warns: its logger is dropped and the running session keeps the one it
    // has.
    if (s.isInitialize) {
        engine::Log::Warning("QelAssets is initialized !");
        return;
    }
    QelLogger::SetLogger(std::move(logger));
    s.isInitialize = true;
    s.driver = engine::GameObject::Create("[QelAssets]");
    s.driver->AddComponent<QelAssetsDriver>();
    engine::Object::DontDestroyOnLoad(s.driver);
    OperationSystem::Initialize();
}

void QelAssets::Update() {
    if (S().isInitialize) OperationSystem::Update();
}

void QelAssets::Destroy() {
    auto& s = S();
    if (!s.isInitialize) return;
    // Cleared before the teardown, so if a step below runs outside code, Update does nothing,
    // registry calls by name throw and a nested Destroy returns at once.
    s.isInitialize = false;
    // The world may have destroyed the driver already; the shared pointer held here still lets
    // that be asked.
    if (s.driver && !s.driver->IsDestroyed()) engine::Object::Destroy(s.driver);
    ClearAllPackageOperation();
    // Operations that callers still hold would keep their transfers running.
    NativeWebRequestOperation::AbortAllRequests();
    engine::AssetBundle::UnloadAllAssetBundles(true);
    // The packages go with the session; the shortcuts then refuse until a new default is set.
    s.packages.clear();
    s.defaultPackage.reset();
}

void QelAssets::ClearAllPackageOperation() {
    // Aborted first, so each operation's own abort stops its requests;
    // dropping alone would leave their transfers to the network thread.
    // On a copy: an abort may run outside code.
    const auto packages = S().packages;
    for (const auto& package : packages) OperationSystem::ClearPackageOperation(package->PackageName);
    // The loop covers registered packages only. Operations from StartOperation run under the empty
    // name, which no registered package can have, so they are left for this call.
    OperationSystem::DestroyAll();
}

void QelAssets::StartOperation(const std::shared_ptr<GameAsyncOperation>& operation) {
    OperationSystem::StartOperation("", operation);
}

void QelAssets::SetOperationSystemMaxTimeSlice(int64_t milliseconds) {
    // Values below 10 are raised, not refused: 9, 0 and -5 all become 10, while 10 passes without
    // a warning.
    if (milliseconds <= 9) {
        QelLogger::Warning("MaxTimeSlice minimum value is 10 milliseconds.");
        milliseconds = 10;
    }
    OperationSystem::SetMaxTimeSlice(milliseconds);
}

std::shared_ptr<engine::GameObject> QelAssets::Driver() { return S().driver; }

DebugReport QelAssets::GetDebugReport() {
    DebugReport report;
    report.FrameCount = engine::Time::FrameCount();
    // One entry per registered package, in creation order. A default package that is not
    // registered does not appear.
    for (const auto& package : S().packages) report.PackageDatas.push_back(package->GetDebugPackageData());
    return report;
}

// --- Package registry ---

std::shared_ptr<ResourcePackage> QelAssets::CreatePackage(const std::string& packageName) {
    CheckRegistryCall(packageName);
    if (FindPackage(packageName)) throw std::invalid_argument("Package " + packageName + " already existed !");
    auto package = std::make_shared<ResourcePackage>(packageName);
    S().packages.push_back(package);
    return package;
}

std::shared_ptr<ResourcePackage> QelAssets::GetPackage(const std::string& packageName) {
    CheckRegistryCall(packageName);
    auto package = FindPackage(packageName);
    // A missing package is logged as an error and returned as null; TryGetPackage is the quiet
    // form for callers that expect a miss.
    if (!package) QelLogger::Error("Can not found resource package : " + packageName);
    return package;
}

std::shared_ptr<ResourcePackage> QelAssets::TryGetPackage(const std::string& packageName) {
    CheckRegistryCall(packageName);
    return FindPackage(packageName);
}

bool QelAssets::ContainsPackage(const std::string& packageName) {
    CheckRegistryCall(packageName);
    return FindPackage(packageName) != nullptr;
}

// Returns a copy of the list, so a caller can remove packages while looping over it. The copy also
// keeps the packages alive.
std::vector<std::shared_ptr<ResourcePackage>> QelAssets::GetAllPackages() { return S().packages; }

bool QelAssets::RemovePackage(const std::string& packageName) {
    CheckRegistryCall(packageName);
    const auto package = FindPackage(packageName);
    return package ? RemovePackage(package) : false;
}

bool QelAssets::RemovePackage(const std::shared_ptr<ResourcePackage>& package) {
    auto& s = S();
    if (!s.isInitialize) throw std::logic_error("QelAssets not initialize !");
    if (!package) throw std::invalid_argument("Package instance is null !");
    // Tested before anything changes, so a refusal leaves the registry and the default package as
    // they were.
    if (package->InitializeStatus() != EOperationStatus::None) {
        QelLogger::Error("The resource package " + package->PackageName +
                         " has not been destroyed, please call the method DestroyAsync to destroy!");
        return false;
    }
    // A removed package must not stay reachable through the shortcuts.
    if (s.defaultPackage == package) s.defaultPackage.reset();
    // Compared by pointer, not by name: another instance with the same name does not remove the
    // registered one.
    const auto found = std::find(s.packages.begin(), s.packages.end(), package);
    // Not registered (removed before, or never created here): nothing was removed.
    if (found == s.packages.end()) return false;
    s.packages.erase(found);
    return true;
}

void QelAssets::SetDownloadSystemNativeWebRequest(NativeWebRequestDelegate createDelegate) {
    WebRequestUtility::NativeWebRequestCreator() = std::move(createDelegate);
}

// Needs no open session and does not look in the registry. Null is accepted and clears the
// default, after which DefaultPackage throws.
void QelAssets::SetDefaultPackage(std::shared_ptr<ResourcePackage> package) { S().defaultPackage = std::move(package); }

ResourcePackage& QelAssets::DefaultPackage() {
    const auto& package = S().defaultPackage;
    if (!package) throw std::logic_error("Default package is null. Please use SetDefaultPackage !");
    // The reference does not keep the package alive: it holds only while the default, the registry
    // or a caller still owns it.
    return *package;
}

// Drops the packages without looking at their status. The session stays open, with its driver and
// operations untouched, so new packages can be created at once.
void QelAssets::ResetPackagesForTests() {
    S().packages.clear();
    S().defaultPackage.reset();
}

}  // namespace qel
