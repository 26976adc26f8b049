// The start-up step that fills the render tables before any render thread exists.
#include "app/Startup.h"
#include "render/compositor/TransitionShaderRegistry.h"

#include <gtest/gtest.h>

namespace {

TEST(RenderTablesStartup, RegistersEveryTransitionFamilyOnceAndStaysStableWhenRepeated)
{
    ASSERT_TRUE(kx::transitionShaderRegistry().empty()); // nothing fills it before start-up
    kx::startRenderTables();
    const auto first = kx::transitionShaderRegistry();
    EXPECT_EQ(first.size(), 42u);
    // One type of each family the drawing code selects programs for.
    struct Case {
        std::int32_t type;
        std::int32_t family;
    };
    const Case cases[] = {
        { 110, kx::TransitionShaderFamily::Wipe },
        { 100, kx::TransitionShaderFamily::Slide },
        { 3, kx::TransitionShaderFamily::Dissolve },
        { 300, kx::TransitionShaderFamily::Matte },
        { 1000, kx::TransitionShaderFamily::None },
    };
    for (const Case& c : cases)
        EXPECT_EQ(kx::shaderFamilyOf(c.type), c.family) << c.type;

    kx::startRenderTables();
    EXPECT_EQ(kx::transitionShaderRegistry(), first);
}

} // namespace
