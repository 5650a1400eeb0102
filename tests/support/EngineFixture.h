#pragma once
// Base fixture for tests that use the engine or the scheduler: every
// process-wide singleton starts clean and is reset afterwards, and the
// engine log is captured (read it through Log()).

#include "core/entry/QelAssets.h"
#include "core/operations/OperationSystem.h"
#include "core/utility/QelAssetSettingsData.h"
#include "core/utility/QelLogger.h"
#include "core/web/FailedRequestCounter.h"
#include "core/web/WebRequestUtility.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/net/Caching.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Player.h"
#include "engine/runtime/Resources.h"
#include "engine/runtime/Time.h"

#include <gtest/gtest.h>

#include <optional>

namespace qel::test {

inline void ResetEngineAndSystem() {
    QelAssets::Destroy();
    OperationSystem::DestroyAll();
    QelLogger::SetLogger(nullptr);
    WebRequestUtility::Reset();
    FailedRequestCounter::Reset();
    engine::AssetBundle::UnloadAllAssetBundles(true);
    engine::Caching::SetCacheRoot({});
    QelAssetSettingsData::Reset();
    engine::Player::Reset();
    engine::Resources::Reset();
    engine::Application::Reset();
    engine::Time::Reset();
}

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ResetEngineAndSystem();
        _log.emplace();
    }
    void TearDown() override {
        ResetEngineAndSystem();
        _log.reset();
    }
    engine::ScopedLogCapture& Log() { return *_log; }

private:
    std::optional<engine::ScopedLogCapture> _log;
};

}  // namespace qel::test
