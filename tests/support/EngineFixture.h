#pragma once
// Base fixture for tests that use the engine or the scheduler: every
// process-wide singleton starts clean and is reset afterwards (through the
// library's one reset), and the engine log is captured (read it through Log()).

// The headers below stay for the tests that use these singletons directly.
#include "core/entry/QelAssets.h"
#include "core/entry/QelLifecycle.h"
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

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        QelLifecycle::ResetForTests();
        _log.emplace();
    }
    void TearDown() override {
        QelLifecycle::ResetForTests();
        _log.reset();
    }
    engine::ScopedLogCapture& Log() { return *_log; }

private:
    std::optional<engine::ScopedLogCapture> _log;
};

}  // namespace qel::test
