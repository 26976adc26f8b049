#pragma once

// What the compositor needs of the body-effect runtime: the render and prewarm records, the
// renderer interface and the process-wide factory through which the runtime (a library above this
// one) installs itself. Until a factory is installed no renderer can be made and body-effect draws
// fail cleanly.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace kx {

namespace bodyfx {

// A CPU copy of a source frame: RGBA, 4 bytes a pixel.
struct MattingFrameView {
    const std::uint8_t* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0; // bytes from one row to the next
    std::uint64_t size = 0; // bytes in the buffer
};

// One render request of a layer's body effect.
struct BodyFxRenderInput {
    std::uint64_t clipKey = 0;
    std::string packId;
    std::map<std::string, float> controls;
    std::uint32_t sourceTexture = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t rotation = 0;
    const MattingFrameView* cpuFrame = nullptr;
    std::function<const MattingFrameView*()> cpuFrameSource; // empty when cpuFrame is given
    std::int64_t frameIndex = -1;
    double timeSeconds = 0.0;
    double durationSeconds = 0.0;
};

// Result of a render: the output texture (bottom row first) and its size; 0 sides mean the input size.
struct BodyFxRenderOutput {
    std::uint32_t texture = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool ok = false;
};

// Ask the runtime to load models and a pack ahead of time.
struct BodyFxPrewarmRequest {
    bool matting = false;
    bool face = false;
    bool body = false;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::string pack;
    std::uint64_t ticket = 0; // completion callback in BodyFxPrewarmRegistry; 0 = nobody waits
    bool urgent = false;
};

} // namespace bodyfx

using BodyFxPrewarmRequest = bodyfx::BodyFxPrewarmRequest;

// Which renderer a runtime serves: the preview (listens to prewarm requests) or an export.
enum class BodyFxRole : std::int32_t {
    Export = 0,
    Preview = 1,
};

// A body-effect renderer; every call runs on the owning renderer's GL thread with its context current.
class IBodyFxRenderer {
public:
    virtual ~IBodyFxRenderer() = default;
    virtual bodyfx::BodyFxRenderOutput render(const bodyfx::BodyFxRenderInput& input) = 0;
    virtual void evict(std::uint64_t instanceKey) = 0;
    virtual void releaseGl() = 0;
    virtual void prewarm(const bodyfx::BodyFxPrewarmRequest& request) = 0;
};

using BodyFxRendererFactory = std::function<std::unique_ptr<IBodyFxRenderer>(BodyFxRole)>;

// Installs (or, with an empty function, removes) the process-wide renderer factory. Call it before
// any renderer exists (boot, or a test's set-up).
void setBodyFxRendererFactory(BodyFxRendererFactory factory);

// A new renderer from the installed factory, or null when none is installed or it made none.
std::unique_ptr<IBodyFxRenderer> makeBodyFxRenderer(BodyFxRole role);

// The processing size of a body effect: the longer side at most 1920, each side at least 1.
struct BodyFxSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const BodyFxSize&) const = default;
};
BodyFxSize bodyFxProcessingSize(std::int32_t width, std::int32_t height);

} // namespace kx
