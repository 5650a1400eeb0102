/*
 * Checks how an AssetInfo names its provider, what it reads as when it carries an error instead of
 * an asset, and how it holds on to the records behind it. A manifest is put together from a draft,
 * an info is made over one of its records, and the test then reads the info back. The asset
 * pointer given to an info points into the manifest's own list, so it is usable just as long as
 * that manifest lives.
 */
#include "core/manifest/AssetInfo.h"
#include "core/manifest/PackageManifest.h"
#include "engine/runtime/Object.h"
#include "tests/core/manifest/ManifestFixtures.h"
#include "tests/support/EngineFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace qel::test {
namespace {

namespace ui {
// Shares its short name with the class in the other namespace, so a key built from the short name
// would make the two collide.
class Icon : public engine::Object {
    QEL_ENGINE_OBJECT_TYPE(Icon, engine::Object)
};
}  // namespace ui
namespace fx {
class Icon : public engine::Object {
    QEL_ENGINE_OBJECT_TYPE(Icon, engine::Object)
};
}  // namespace fx

class AssetInfoTest : public EngineFixture {};

TEST_F(AssetInfoTest, ProviderKeyUsesPathAndFullTypeName) {
    const auto manifest = Build(*Draft({Asset("Assets/a.png")}, {Bundle("a.bundle", "aa")}));
    const PackageAsset* asset = &manifest->AssetList[0];

    AssetInfo untyped("DefaultPackage", manifest, asset, nullptr);
    EXPECT_EQ(untyped.ProviderKey(), "[Assets/a.png][null]");

    AssetInfo uiIcon("DefaultPackage", manifest, asset, engine::TypeOf<ui::Icon>());
    AssetInfo fxIcon("DefaultPackage", manifest, asset, engine::TypeOf<fx::Icon>());
    EXPECT_EQ(uiIcon.ProviderKey(), "[Assets/a.png][" + engine::TypeOf<ui::Icon>()->FullName() + "]");
    EXPECT_NE(uiIcon.ProviderKey(), fxIcon.ProviderKey())
        << "types sharing the short name Icon must not share a provider";

    // Taken as a copy before the type changes; a key worked out afresh after SetAssetType(nullptr)
    // would read [Assets/a.png][null].
    const std::string first = uiIcon.ProviderKey();
    uiIcon.SetAssetType(nullptr);
    EXPECT_EQ(uiIcon.ProviderKey(), first) << "computed once, then kept";
}

TEST_F(AssetInfoTest, InvalidInfoReadsNeutralValues) {
    AssetInfo invalid("DefaultPackage", "The location is invalid : x");
    EXPECT_TRUE(invalid.IsInvalid());
    EXPECT_EQ(invalid.ManifestAsset(), nullptr);
    EXPECT_EQ(invalid.Address(), "");
    EXPECT_EQ(invalid.AssetPath(), "");
    EXPECT_EQ(invalid.AssetType(), nullptr);
    EXPECT_EQ(invalid.Error(), "The location is invalid : x");
    EXPECT_EQ(invalid.LoadMethod, AssetInfo::ELoadMethod::None);

    const auto manifest = Build(*Draft({Asset("Assets/a.png")}, {Bundle("a.bundle", "aa")}));
    // With try and catch the message can be compared too, which EXPECT_THROW would not allow.
    try {
        AssetInfo("DefaultPackage", manifest, nullptr, nullptr);
        ADD_FAILURE() << "a valid info needs an asset";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Should never get here !");
    }
}

TEST_F(AssetInfoTest, InfoKeepsItsManifestAlive) {
    auto manifest = Build(*Draft({Asset("Assets/a.png", 0, "addr")}, {Bundle("a.bundle", "aa")}));
    const auto info = manifest->ConvertLocationToAssetInfo("Assets/a.png", nullptr);
    const std::weak_ptr<const PackageManifest> watch = manifest;
    // Drops the test's own reference; the weak pointer holds none, so from here the info has to
    // keep the record alive.
    manifest.reset();
    ASSERT_FALSE(watch.expired()) << "a new active manifest must not pull the record away under a request";
    EXPECT_EQ(info->Address(), "addr");
    EXPECT_EQ(info->Manifest()->GetMainPackageBundle(*info->ManifestAsset()).BundleName, "a.bundle");
}

}  // namespace
}  // namespace qel::test
