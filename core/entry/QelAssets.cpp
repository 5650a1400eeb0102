#include "core/entry/QelAssets.h"

#include "core/entry/QelAssetsDriver.h"
#include "core/operations/OperationSystem.h"
#include "core/utility/QelLogger.h"
#include "core/web/NativeWebRequestOperation.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/runtime/Log.h"

namespace qel {

namespace {
struct State {
    bool isInitialize = false;
    std::shared_ptr<engine::GameObject> driver;  // the persistent driver object; the world owns it too
};
State& S() {
    static State state;
    return state;
}
}  // namespace

bool QelAssets::IsInitialized() { return S().isInitialize; }

void QelAssets::Initialize(std::shared_ptr<ILogger> logger) {
    auto& s = S();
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
    s.isInitialize = false;
    if (s.driver && !s.driver->IsDestroyed()) engine::Object::Destroy(s.driver);
    ClearAllPackageOperation();
    // Operations that callers still hold would keep their transfers running.
    NativeWebRequestOperation::AbortAllRequests();
    engine::AssetBundle::UnloadAllAssetBundles(true);
}

void QelAssets::ClearAllPackageOperation() { OperationSystem::DestroyAll(); }

void QelAssets::StartOperation(const std::shared_ptr<GameAsyncOperation>& operation) {
    OperationSystem::StartOperation("", operation);
}

void QelAssets::SetOperationSystemMaxTimeSlice(int64_t milliseconds) {
    if (milliseconds <= 9) {
        QelLogger::Warning("MaxTimeSlice minimum value is 10 milliseconds.");
        milliseconds = 10;
    }
    OperationSystem::SetMaxTimeSlice(milliseconds);
}

std::shared_ptr<engine::GameObject> QelAssets::Driver() { return S().driver; }

}  // namespace qel
