#include "render/compositor/TransitionShaderRegistry.h"

#include <spdlog/spdlog.h>

#include <initializer_list>

namespace kx {
namespace {

void registerIds(std::initializer_list<std::int32_t> ids, std::int32_t family)
{
    TransitionShaderMap& map = transitionShaderRegistry();
    for (std::int32_t id : ids)
        map[id] = family;
}

bool lookupVariant(std::int32_t type, std::initializer_list<std::int32_t> ids, std::int32_t* variant)
{
    std::int32_t index = 0;
    for (std::int32_t id : ids) {
        if (id == type) {
            if (variant != nullptr)
                *variant = index;
            return true;
        }
        ++index;
    }
    if (variant != nullptr)
        *variant = -1;
    return false;
}

struct Direction {
    std::int32_t type;
    float x;
    float y;
};

bool lookupDirection(std::int32_t type, std::initializer_list<Direction> table, float* x, float* y)
{
    float dx = 0.0f;
    float dy = 0.0f;
    bool found = false;
    for (const Direction& d : table) {
        if (d.type == type) {
            dx = d.x;
            dy = d.y;
            found = true;
            break;
        }
    }
    if (x != nullptr)
        *x = dx;
    if (y != nullptr)
        *y = dy;
    return found;
}

} // namespace

TransitionShaderMap& transitionShaderRegistry()
{
    // Leaked on purpose: render threads may still read it while static destructors run.
    static auto* map = new TransitionShaderMap();
    return *map;
}

std::int32_t shaderFamilyOf(std::int32_t type)
{
    const TransitionShaderMap& map = transitionShaderRegistry();
    const auto it = map.find(type);
    return it == map.end() ? 0 : it->second;
}

bool isTransitionShaderRegistered(std::int32_t type)
{
    return transitionShaderRegistry().contains(type);
}

void registerWipeShaders()
{
    registerIds({ 110, 111, 112, 113, 9, 10 }, TransitionShaderFamily::Wipe);
    spdlog::trace(
        "TransitionShaderRegistry: registered 6 wipe-family entries (Wipe_Left/Right/Up/Down + Vertical/Horizontal)");
}

void registerSlideShaders()
{
    registerIds({ 100, 101, 102, 103 }, TransitionShaderFamily::Slide);
    spdlog::trace("TransitionShaderRegistry: registered 4 slide-family entries (Slide_Left/Right/Up/Down)");
}

void registerPushShaders()
{
    registerIds({ 70, 71, 72, 73 }, TransitionShaderFamily::Slide);
    spdlog::trace("TransitionShaderRegistry: registered 4 push-family entries (Push_Left/Right/Up/Down) through "
                  "shared Slide shader in push mode");
}

void registerDissolveShaders()
{
    registerIds({ 3, 4 }, TransitionShaderFamily::Dissolve);
    spdlog::trace("TransitionShaderRegistry: registered 2 dissolve-family entries (Dissolve1 crossfade variant=0, "
                  "Dissolve2 color-difference variant=1)");
}

void registerBlurShaders()
{
    registerIds({ 6 }, TransitionShaderFamily::Blur);
    spdlog::trace(
        "TransitionShaderRegistry: registered 1 blur-family entry (Blur omnidirectional, peak strength {} UV)", 0.01);
}

void registerPixelateShaders()
{
    registerIds({ 7 }, TransitionShaderFamily::Pixelate);
    spdlog::trace("TransitionShaderRegistry: registered 1 pixelate-family entry (Pixelate omnidirectional, midpoint 50 "
                  "blocks)");
}

void registerCircleShaders()
{
    registerIds({ 60, 61 }, TransitionShaderFamily::Circle);
    spdlog::trace(
        "TransitionShaderRegistry: registered 2 circle-family entries (Circle_In variant=0, Circle_Out variant=1)");
}

void registerZoomShaders()
{
    registerIds({ 20, 21, 30, 31 }, TransitionShaderFamily::Zoom);
    spdlog::trace("TransitionShaderRegistry: registered 4 zoom-family entries (Zoom1_In=0, Zoom1_Out=1, Zoom2_In=2, "
                  "Zoom2_Out=3)");
}

void registerRotateShaders()
{
    registerIds({ 80, 81, 90, 91 }, TransitionShaderFamily::Rotate);
    spdlog::trace("TransitionShaderRegistry: registered 4 rotate-family entries (Rotate1_CW=0, Rotate1_CCW=1, "
                  "Rotate2_CW=2, Rotate2_CCW=3)");
}

void registerShakeShaders()
{
    registerIds({ 40, 41, 42, 43, 50, 51, 52, 53 }, TransitionShaderFamily::Shake);
    spdlog::trace("TransitionShaderRegistry: registered 8 shake-family entries (Shake1_Left=0..Shake1_Down=3, "
                  "Shake2_Left=4..Shake2_Down=7)");
}

void registerOverlayShaders()
{
    registerIds({ 1, 2, 5, 8 }, TransitionShaderFamily::Overlay);
    spdlog::trace("TransitionShaderRegistry: registered 4 overlay-family entries (Black variant=0, White variant=1, "
                  "Light variant=2, Blink variant=3)");
}

void registerMatteShaders()
{
    registerIds({ 301, 300 }, TransitionShaderFamily::Matte);
    spdlog::trace("TransitionShaderRegistry: registered 2 matte-family entries");
}

void registerTransitionShaders()
{
    registerWipeShaders();
    registerSlideShaders();
    registerPushShaders();
    registerDissolveShaders();
    registerBlurShaders();
    registerPixelateShaders();
    registerCircleShaders();
    registerZoomShaders();
    registerRotateShaders();
    registerShakeShaders();
    registerOverlayShaders();
    registerMatteShaders();
}

bool wipeDirectionOf(std::int32_t type, float* x, float* y)
{
    return lookupDirection(type,
        { { 110, -1.f, 0.f }, { 111, 1.f, 0.f }, { 112, 0.f, 1.f }, { 113, 0.f, -1.f }, { 9, 0.f, 1.f },
            { 10, 1.f, 0.f } },
        x, y);
}

bool slideDirectionOf(std::int32_t type, float* x, float* y)
{
    return lookupDirection(
        type, { { 100, -1.f, 0.f }, { 101, 1.f, 0.f }, { 102, 0.f, 1.f }, { 103, 0.f, -1.f } }, x, y);
}

bool pushDirectionOf(std::int32_t type, float* x, float* y)
{
    return lookupDirection(type, { { 70, -1.f, 0.f }, { 71, 1.f, 0.f }, { 72, 0.f, 1.f }, { 73, 0.f, -1.f } }, x, y);
}

std::int32_t wipeCurtainModeOf(std::int32_t type)
{
    if (type == 9)
        return 1;
    if (type == 10)
        return 2;
    return 0;
}

bool dissolveVariantOf(std::int32_t type, std::int32_t* variant)
{
    return lookupVariant(type, { 3, 4 }, variant);
}
bool circleVariantOf(std::int32_t type, std::int32_t* variant)
{
    return lookupVariant(type, { 60, 61 }, variant);
}
bool zoomVariantOf(std::int32_t type, std::int32_t* variant)
{
    return lookupVariant(type, { 20, 21, 30, 31 }, variant);
}
bool rotateVariantOf(std::int32_t type, std::int32_t* variant)
{
    return lookupVariant(type, { 80, 81, 90, 91 }, variant);
}
bool shakeVariantOf(std::int32_t type, std::int32_t* variant)
{
    return lookupVariant(type, { 40, 41, 42, 43, 50, 51, 52, 53 }, variant);
}
bool overlayVariantOf(std::int32_t type, std::int32_t* variant)
{
    return lookupVariant(type, { 1, 2, 5, 8 }, variant);
}

} // namespace kx
