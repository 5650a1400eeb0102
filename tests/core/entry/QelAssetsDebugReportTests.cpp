/*
 * Checks the snapshot that QelAssets builds of its packages: one entry per registered package, in
 * registry order, with that package's operations, providers and bundles. The tests move packages
 * through creation, loading, destruction and removal, and take a report at each stage. Reports are
 * built either fresh or into an existing object, and the two forms have to serialize to the same
 * bytes. Operations are matched to a package by the name they were started under, while providers
 * and bundles disappear once the package has been destroyed.
 */
#include "core/diagnostics/DebugReport.h"
#include "core/entry/QelAssets.h"
#include "core/operations/OperationSystem.h"
#include "core/resource/AssetHandle.h"
#include "core/resource/UnloadUnusedAssetsOperation.h"
#include "tests/core/operations/TestOperations.h"
#include "tests/core/package/ResourcePackageTestBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace qel::test {
namespace {

class QelAssetsDebugReportTest : public ResourcePackageTestBase {
protected:
    // An operation that stays Processing, started under a package's name.
    static std::shared_ptr<CountdownOperation> StartLongOperation(const std::string& packageName) {
        // The count is far beyond the frames these tests run, so the operation cannot finish by
        // itself. Callers may drop the returned pointer, and the operation still shows up in later
        // reports; it is needed only to abort the operation.
        auto operation = std::make_shared<CountdownOperation>(1'000'000);
        OperationSystem::StartOperation(packageName, operation);
        return operation;
    }
    // Returns a pointer into the report passed in, or null when no entry has that exact name. The
    // pointer is valid only as long as that report lives and its package list is unchanged.
    static const DebugPackageData* Find(const DebugReport& report, const std::string& name) {
        for (const auto& data : report.PackageDatas)
            if (data.PackageName == name) return &data;
        return nullptr;
    }
};

TEST_F(QelAssetsDebugReportTest, ListsPackagesInRegistryOrderEachWithItsOwnOperations) {
    auto ready = ReadyPackage();  // "DefaultPackage", created first
    // The names are created out of alphabetical order on purpose: sorting would give Alpha,
    // DefaultPackage, Zed, so it could not pass for registry order.
    auto zed = QelAssets::CreatePackage("Zed");
    auto alpha = QelAssets::CreatePackage("Alpha");
    auto hero = ready->LoadAssetAsync("Assets/Hero.prefab");
    RunUntilDone(hero);
    StartLongOperation(Name);
    StartLongOperation("Zed");
    StartLongOperation("Zed");
    Frame();

    const auto report = QelAssets::GetDebugReport();
    EXPECT_EQ(report.DebuggerVersion, "2.3.3");
    EXPECT_EQ(report.FrameCount, engine::Time::FrameCount());
    ASSERT_EQ(report.PackageDatas.size(), 3u);
    EXPECT_EQ(report.PackageDatas[0].PackageName, Name);
    EXPECT_EQ(report.PackageDatas[1].PackageName, "Zed") << "registry order, not sorted";
    EXPECT_EQ(report.PackageDatas[2].PackageName, "Alpha");

    const auto& own = report.PackageDatas[0];
    // Only the countdown counts here. The finished Hero load is not listed as an operation; it
    // appears among the providers below.
    ASSERT_EQ(own.OperationInfos.size(), 1u) << "no operation of Zed under DefaultPackage";
    EXPECT_EQ(own.OperationInfos[0].OperationName, "CountdownOperation");
    EXPECT_EQ(report.PackageDatas[1].OperationInfos.size(), 2u) << "Zed's two operations";
    EXPECT_TRUE(report.PackageDatas[2].OperationInfos.empty());

    // The loaded asset: its provider and the loaders of its bundle and dependencies.
    ASSERT_EQ(own.ProviderInfos.size(), 1u);
    const auto& provider = own.ProviderInfos[0];
    EXPECT_EQ(provider.AssetPath, "Assets/Hero.prefab");
    EXPECT_EQ(provider.Status, "Succeeded");
    EXPECT_EQ(provider.RefCount, 1);
    EXPECT_TRUE(provider.PackageName.empty()) << "left empty by the filler";
    EXPECT_EQ(provider.LoadingTime, 0) << "debug recording is not run";
    // Sorted in a copy because the report is const and the order of the bundle names is not part
    // of the check.
    std::vector<std::string> depends = provider.DependBundles;
    std::sort(depends.begin(), depends.end());
    EXPECT_EQ(depends, (std::vector<std::string>{"base.bundle", "mid.bundle", "top.bundle"}));
    std::vector<std::string> bundles;
    for (const auto& bundle : own.BundleInfos) bundles.push_back(bundle.BundleName);
    std::sort(bundles.begin(), bundles.end());
    EXPECT_EQ(bundles, (std::vector<std::string>{"base.bundle", "mid.bundle", "top.bundle"}));

    // And it encodes and reads back whole.
    const auto back = DebugReport::Deserialize(DebugReport::Serialize(report));
    EXPECT_EQ(back.PackageDatas.size(), 3u);
    hero->Release();
}

TEST_F(QelAssetsDebugReportTest, PackagesNamedAlikeListOnlyTheirOwnOperations) {
    // Names match ordinally and whole: no case folding, no prefix match.
    const struct {
        const char* name;
        size_t operations;
    } packages[] = {
        {"Zed", 1},   // the name the others resemble
        {"zed", 2},   // other letter case
        {"Ze", 3},    // a prefix of it
        {"Zed ", 0},  // it with a trailing space, and nothing of its own
    };
    std::vector<std::shared_ptr<CountdownOperation>> started;
    for (const auto& p : packages) {
        QelAssets::CreatePackage(p.name);
        for (size_t i = 0; i < p.operations; ++i) started.push_back(StartLongOperation(p.name));
    }
    Frame();
    const auto report = QelAssets::GetDebugReport();
    for (const auto& p : packages) {
        const auto* data = Find(report, p.name);
        ASSERT_NE(data, nullptr) << '"' << p.name << '"';
        EXPECT_EQ(data->OperationInfos.size(), p.operations) << "operations listed under \"" << p.name << '"';
    }
}

TEST_F(QelAssetsDebugReportTest, AReportTakenInEveryFrameOfADestroyListsThePackage) {
    auto ready = ReadyPackage();
    auto hero = ready->LoadAssetAsync("Assets/Hero.prefab");
    RunUntilDone(hero);
    auto destroy = ready->DestroyAsync();
    // Each frame until done: the resource manager goes away in one of them.
    int during = 0;
    // The report is taken before Frame, so the first one shows the package before the destroy has
    // advanced through a frame here. The cap of 100 turns a destroy that never ends into a failed
    // check below instead of a hang.
    for (int frame = 0; frame < 100 && !destroy->IsDone(); ++frame, ++during) {
        const auto report = QelAssets::GetDebugReport();
        const auto* data = Find(report, Name);
        ASSERT_NE(data, nullptr) << "still registered while it is destroyed, frame " << frame;
        EXPECT_NO_THROW(DebugReport::Deserialize(DebugReport::Serialize(report))) << "frame " << frame;
        Frame();
    }
    EXPECT_TRUE(destroy->IsDone());
    // Without this the test could pass emptily: a destroy that was done at once would skip the
    // loop and every check in it.
    EXPECT_GT(during, 0) << "at least one report taken while the destroy ran";
    const auto after = QelAssets::GetDebugReport();
    const auto* data = Find(after, Name);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->ProviderInfos.empty() && data->BundleInfos.empty()) << "nothing left after the destroy";
}

TEST_F(QelAssetsDebugReportTest, UninitialisedAndDestroyedPackagesGiveTheirNameWithEmptyLists) {
    auto ready = ReadyPackage();
    auto fresh = QelAssets::CreatePackage("Fresh");
    auto hero = ready->LoadAssetSync("Assets/Hero.prefab");
    // The temporary report lives until the end of this expression, so the pointer from Find may be
    // followed here but must not be stored.
    ASSERT_FALSE(Find(QelAssets::GetDebugReport(), Name)->ProviderInfos.empty());
    hero->Release();

    auto destroy = ready->DestroyAsync();
    RunUntilDone(destroy);
    // Taken straight after the destroy, with no further frame. Only providers and bundles are
    // checked at this point, since operations may still be listed.
    const auto atOnce = QelAssets::GetDebugReport();
    EXPECT_TRUE(Find(atOnce, Name)->ProviderInfos.empty() && Find(atOnce, Name)->BundleInfos.empty())
        << "no resource manager any more";
    // Operations that finished around the destroy leave the scheduler's list in a pass or two.
    Frames(2);
    const auto report = QelAssets::GetDebugReport();
    // One package was destroyed and the other never initialised. Neither state takes a package out
    // of the registry, so both must still be found.
    for (const auto* name : {Name, "Fresh"}) {
        const auto* data = Find(report, name);
        ASSERT_NE(data, nullptr) << name << " is still registered";
        EXPECT_TRUE(data->ProviderInfos.empty()) << name;
        EXPECT_TRUE(data->BundleInfos.empty()) << name;
        EXPECT_TRUE(data->OperationInfos.empty()) << name;
    }
}

TEST_F(QelAssetsDebugReportTest, AReportRefilledInPlaceEqualsAFreshOne) {
    // The diagnostics handler refills one report every frame: whatever the
    // previous sample held (more providers, longer lists, a built bundle
    // lookup, a package since removed) must not show through.
    auto ready = ReadyPackage();
    auto extra = QelAssets::CreatePackage("Extra");
    auto hero = ready->LoadAssetSync("Assets/Hero.prefab");
    auto a = StartLongOperation(Name);
    StartLongOperation(Name);
    Frame();
    DebugReport reused;
    QelAssets::GetDebugReport(reused);
    // Comparing the encoded bytes covers all the encoded data at once. No frame may run between
    // the two reports, as each carries the frame count.
    EXPECT_EQ(DebugReport::Serialize(reused), DebugReport::Serialize(QelAssets::GetDebugReport()));
    // More than a check: this call builds the bundle lookup inside the reused report. Without it
    // the last expectation of the test would have no old lookup to catch.
    ASSERT_EQ(reused.PackageDatas[0].GetBundleInfo("top.bundle").BundleName, "top.bundle");

    // From here everything in the sample shrinks: the handle is released before the unload so that
    // its bundles can go, one of the two countdowns is aborted, and Extra is removed, which needs
    // no destroy because it was never initialised. A refill that only overwrote or appended would
    // leave old entries behind.
    hero->Release();
    RunUntilDone(ready->UnloadUnusedAssetsAsync());
    a->AbortOperation();
    Frames(3);
    ASSERT_TRUE(QelAssets::RemovePackage("Extra"));
    QelAssets::GetDebugReport(reused);
    const auto fresh = QelAssets::GetDebugReport();
    ASSERT_EQ(fresh.PackageDatas.size(), 1u);
    EXPECT_EQ(DebugReport::Serialize(reused), DebugReport::Serialize(fresh)) << "nothing of the earlier sample is left";
    engine::ScopedLogCapture log;
    EXPECT_TRUE(reused.PackageDatas[0].GetBundleInfo("top.bundle").BundleName.empty())
        << "the lookup was built anew from the refilled list";
}

// Covers an empty registry and then no registry at all. Unlike CreatePackage or GetPackage, which
// throw std::logic_error after Destroy, building a report needs no initialisation.
TEST_F(QelAssetsDebugReportTest, AReportIsBuiltWithNoPackageAndBeforeInitialisation) {
    Frames(2);
    const auto report = QelAssets::GetDebugReport();
    EXPECT_TRUE(report.PackageDatas.empty());
    EXPECT_EQ(report.FrameCount, engine::Time::FrameCount());
    QelAssets::Destroy();
    EXPECT_TRUE(QelAssets::GetDebugReport().PackageDatas.empty()) << "no registry, no crash";
}

}  // namespace
}  // namespace qel::test
