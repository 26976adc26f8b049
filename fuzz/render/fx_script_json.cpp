// The fx bundle "data.json" reader and the evaluation of what it returns, on arbitrary bytes:
// neither may crash, throw or hang.
#include "render/fx/FxEvaluate.h"
#include "render/fx/FxScript.h"

#include <spdlog/spdlog.h>

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = [] {
        spdlog::set_level(spdlog::level::off);
        return true;
    }();
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto script = kx::parseFxScript(text, "fuzz");
    if (!script)
        return 0;
    script->bundlePath = "/bundle/fuzz";
    for (float p : { -1.f, 0.f, 0.37f, 1.f, 2.f })
        (void)kx::evaluateFxScript(*script, p, 3.0, 0.0, { { "effect_adjust_opacity", 0.5 } });
    return 0;
}
