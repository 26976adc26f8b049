#pragma once

#include <cstdint>
#include <string>

namespace kx {

struct VideoFrameYuv420View;

// Small GL utilities shared by the draws of the primitive set. All run on the thread whose
// context is current and do not check GL errors unless stated.

// Makes an RGBA8 set of n framebuffer/texture pairs at least the requested size (clamped in
// place to 8192 on the larger side). The set only grows; a request that fits is answered with no
// GL call. False for a request below 1 or an incomplete framebuffer (stored size unchanged).
bool ensureScratchTarget(std::uint32_t* framebuffers, std::uint32_t* textures, std::int32_t& width,
    std::int32_t& height, std::int32_t& requestedWidth, std::int32_t& requestedHeight, int n);

// Scales both sides down (keeping the aspect up to truncation) so the larger is at most 8192.
void clampToMaxTextureEdge(std::int32_t& width, std::int32_t& height);

// Replaces `texture` by a new single-channel 8-bit texture of width x height (linear, clamped);
// it stays bound.
void allocR8Texture(std::uint32_t& texture, std::int32_t width, std::int32_t height);

// Uploads the Y, U and V planes into three existing R8 textures on units firstUnit..firstUnit+2.
// The caller sets the unpack alignment to 1 before and puts row length 0 and alignment 4 back after.
void uploadYuv420Planes(std::uint32_t textureY, std::uint32_t textureU, std::uint32_t textureV,
    const VideoFrameYuv420View& frame, std::uint32_t firstUnit);

// True when |angle| mod 180 lies strictly between 45 and 135 degrees.
bool isQuarterTurn(float angleDegrees);

// The built-in filters bundle folder ("filters" beside the program, else "resources/filters" in
// the program's folder or up to three folders above it), UTF-8; empty when none exists.
std::string findFiltersBundleDir();
std::string findFiltersBundleDirFrom(const std::string& applicationDir);

// Binds `saved` to GL_FRAMEBUFFER.
void restoreFramebufferBinding(const std::uint32_t& saved);

// Reads the GL_FRAMEBUFFER binding on construction and binds it back when the scope is left,
// normally or by an exception.
class FramebufferBindingGuard {
public:
    FramebufferBindingGuard();
    ~FramebufferBindingGuard();
    FramebufferBindingGuard(const FramebufferBindingGuard&) = delete;
    FramebufferBindingGuard& operator=(const FramebufferBindingGuard&) = delete;

private:
    std::uint32_t m_saved = 0;
};

} // namespace kx
