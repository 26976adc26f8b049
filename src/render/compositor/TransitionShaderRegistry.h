#pragma once

// Which shader family draws a transition type, and the variant and direction each family's
// shaders take for a type id.
//
// The registry is one process-wide map from type id to family, filled at start-up by the twelve
// register*Shaders functions (in the order registerTransitionShaders runs them) on the GUI thread
// before any render thread exists; afterwards it is only read, from any thread, without a lock.

#include <cstdint>
#include <unordered_map>

namespace kx {

// Shader families of the transition programs. (The project model numbers its panel families
// differently, under kx::TransitionFamily; these codes select the drawing programs.)
namespace TransitionShaderFamily {
enum Code : std::int32_t {
    None = 0,
    Wipe = 1,
    Slide = 2, // slide and push
    Dissolve = 3,
    Blur = 4,
    Pixelate = 5,
    Circle = 6,
    Zoom = 7,
    Rotate = 8,
    Shake = 9,
    Overlay = 10,
    Matte = 11,
};
} // namespace TransitionShaderFamily

using TransitionShaderMap = std::unordered_map<std::int32_t, std::int32_t>;

// The registry (created empty on first use, never destroyed before exit).
TransitionShaderMap& transitionShaderRegistry();
// Family code of a type id; 0 when the id is not registered.
std::int32_t shaderFamilyOf(std::int32_t type);
bool isTransitionShaderRegistered(std::int32_t type);

void registerWipeShaders();
void registerSlideShaders();
void registerPushShaders();
void registerDissolveShaders();
void registerBlurShaders();
void registerPixelateShaders();
void registerCircleShaders();
void registerZoomShaders();
void registerRotateShaders();
void registerShakeShaders();
void registerOverlayShaders();
void registerMatteShaders();
// All twelve, in the order above (the composition root's start-up step).
void registerTransitionShaders();

// Direction lookups: true when the id belongs to the table; (0, 0) for any other id.
bool wipeDirectionOf(std::int32_t type, float* x, float* y);
bool slideDirectionOf(std::int32_t type, float* x, float* y);
bool pushDirectionOf(std::int32_t type, float* x, float* y);
// 1 for type 9, 2 for type 10, 0 otherwise.
std::int32_t wipeCurtainModeOf(std::int32_t type);

// Variant lookups: true when the id belongs to the family; the variant (or -1) goes to `variant`
// when it is not null.
bool dissolveVariantOf(std::int32_t type, std::int32_t* variant = nullptr);
bool circleVariantOf(std::int32_t type, std::int32_t* variant = nullptr);
bool zoomVariantOf(std::int32_t type, std::int32_t* variant = nullptr);
bool rotateVariantOf(std::int32_t type, std::int32_t* variant = nullptr);
bool shakeVariantOf(std::int32_t type, std::int32_t* variant = nullptr);
bool overlayVariantOf(std::int32_t type, std::int32_t* variant = nullptr);

} // namespace kx
