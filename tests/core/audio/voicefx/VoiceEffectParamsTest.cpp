// Packing of voice-effect definitions into the flat parameter list of the audio engine.
#include "core/audio/voicefx/VoiceEffectCatalog.h"

#include <gtest/gtest.h>

namespace {

using kx::VoiceEffectCatalog;
using kx::VoiceEffectEntry;
using kx::VoiceEffectParam;

VoiceEffectEntry make(std::int32_t itemId, std::vector<VoiceEffectParam> params)
{
    VoiceEffectEntry entry;
    entry.itemId = itemId;
    entry.params = std::move(params);
    return entry;
}

VoiceEffectParam stage(std::int32_t type, std::vector<VoiceEffectParam::Value> values)
{
    return VoiceEffectParam { type, std::move(values) };
}

TEST(VoiceEffectParams, Packing)
{
    struct Case {
        const char* name;
        VoiceEffectEntry entry;
        std::vector<float> flat;
    };
    const Case cases[] = {
        { "robot", make(5, { stage(6, { { 0, 15.0f }, { 1, 80.0f } }) }), { 1, 6, 2, 0, 15, 1, 80 } },
        { "alien", make(4, { stage(8, { { 0, 100.0f }, { 1, 0.28f }, { 2, 20.0f } }), stage(13, { { 0, 1.25f } }) }),
            { 2, 8, 3, 0, 100, 1, 0.28f, 2, 20, 13, 1, 0, 1.25f } },
        { "none with stages", make(-1, { stage(13, { { 0, 2.0f } }) }), {} },
        { "id 0", make(0, { stage(13, { { 0, 2.0f } }) }), {} },
        { "no stages", make(3, {}), {} },
        { "stage without values", make(9, { stage(17, {}) }), { 1, 17, 0 } },
        // Pairs keep their stored order; nothing is sorted or merged.
        { "order kept", make(2, { stage(22, { { 10, 3.0f }, { 2, 1.0f }, { 10, -4.5f } }) }),
            { 1, 22, 3, 10, 3, 2, 1, 10, -4.5f } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VoiceEffectCatalog::paramsFor(c.entry), c.flat) << c.name;
    }
}

} // namespace
