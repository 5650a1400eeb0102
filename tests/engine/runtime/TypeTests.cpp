/*
 * Checks the engine's runtime type descriptors: their names, their base-type chain and what an
 * object reports about itself. The small texture classes form a chain below engine::Object, with
 * one class that declares nothing, to show how lookup treats a gap. Descriptors are compared by
 * address, which works because a type has a single one.
 */
#include "engine/runtime/Object.h"
#include "engine/runtime/Type.h"

#include <gtest/gtest.h>

#include <memory>

namespace qel::test {
namespace {

class Texture : public engine::Object {
    QEL_ENGINE_OBJECT_TYPE(Texture, engine::Object)
};
class RenderTexture : public Texture {
    QEL_ENGINE_OBJECT_TYPE(RenderTexture, Texture)
};
// Leaves out the type declaration on purpose, so that its descriptor has to find its base through
// the inherited one.
class UndeclaredTexture : public RenderTexture {};

TEST(TypeTest, NamesAndHierarchy) {
    const engine::Type* object = engine::TypeOf<engine::Object>();
    const engine::Type* texture = engine::TypeOf<Texture>();
    const engine::Type* render = engine::TypeOf<RenderTexture>();

    EXPECT_EQ(object->FullName(), "qel::engine::Object");
    EXPECT_EQ(object->Name(), "Object");
    EXPECT_EQ(object->BaseType(), nullptr) << "the engine's root type";
    EXPECT_EQ(render->Name(), "RenderTexture");
    EXPECT_EQ(render->BaseType(), texture);
    // A const qualifier must not produce a second descriptor, or pointer comparisons between types
    // would fail.
    EXPECT_EQ(engine::TypeOf<const Texture>(), texture) << "one descriptor per type";

    EXPECT_TRUE(render->IsSubclassOf(object)) << "further up counts";
    EXPECT_TRUE(render->IsSubclassOf(texture));
    EXPECT_FALSE(texture->IsSubclassOf(texture)) << "a type is not its own subclass";
    EXPECT_FALSE(texture->IsSubclassOf(render));
    EXPECT_FALSE(texture->IsSubclassOf(nullptr));
    EXPECT_EQ(engine::TypeOf<UndeclaredTexture>()->BaseType(), render) << "the nearest declaring ancestor";
}

TEST(TypeTest, ObjectsReportTheirDeclaredType) {
    // Held through a base pointer, so GetType has to answer for the actual object and not for the
    // pointer's static type.
    const std::shared_ptr<engine::Object> texture = std::make_shared<RenderTexture>();
    EXPECT_EQ(texture->GetType(), engine::TypeOf<RenderTexture>());
    EXPECT_EQ(engine::Object().GetType(), engine::TypeOf<engine::Object>());
    EXPECT_EQ(engine::TypeOf<engine::GameObject>()->BaseType(), engine::TypeOf<engine::Object>());
}

TEST(TypeTest, ShortNamesIgnoreSeparatorsInsideArguments) {
    const struct {
        const char* full;
        const char* name;
    } cases[] = {
        {"a::b::C", "C"},
        {"C", "C"},
        {"a::Box<b::C>", "Box<b::C>"},                 // template argument keeps its namespace
        {"qel::(anonymous namespace)::Icon", "Icon"},  // unnamed namespaces
    };
    // In "a::Box<b::C>" the last separator lies inside the angle brackets; cutting there would
    // leave "C>".
    for (const auto& c : cases) EXPECT_EQ(engine::Type::ShortName(c.full), c.name) << c.full;
}

}  // namespace
}  // namespace qel::test
