#pragma once
// Base fixture for tests that use the engine or the scheduler: every
// process-wide singleton starts clean and is reset afterwards, and the
// engine log is captured (read it through Log()).

#include <gtest/gtest.h>

#include "core/entry/QelAssets.h"
#include "core/operations/OperationSystem.h"
#include "core/utility/QelAssetSettingsData.h"
#include "core/utility/QelLogger.h"
#include "core/web/FailedRequestCounter.h"
#include "core/web/WebRequestUtility.h"
#include "engine/AssetBundle.h"
#include "engine/Caching.h"
#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Player.h"
#include "engine/Resources.h"
#include "engine/Time.h"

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
