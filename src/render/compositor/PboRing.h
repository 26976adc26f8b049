#pragma once
// Two pixel-pack buffers through which frame readbacks go: `issue` reads the bound framebuffer into
// the next buffer, `consume` maps the buffer just filled and copies it out (rows top-first when
// asked). Needs the GL context current; never binds a framebuffer itself.
#include <cstdint>
#include <memory>

namespace kx {

class PboRing {
public:
    static constexpr int kSlots = 2;

    PboRing();
    ~PboRing();
    PboRing(const PboRing&) = delete;
    PboRing& operator=(const PboRing&) = delete;

    bool init(std::int32_t sizeBytes);
    bool issue(std::uint32_t format, std::uint32_t type, int width, int height, int packAlignment);
    bool consume(std::uint8_t* destination, int width, int height, int bytesPerPixel, bool reverseRows);
    bool isReady() const;
    bool hasPending() const;
    std::uint32_t lastError() const;
    void shutdown();

private:
    struct State {
        std::uint32_t buffers[kSlots] {};
        std::int32_t sizeBytes = 0;
        std::uint32_t lastError = 0;
        std::int32_t writeIndex = 0;
        std::int32_t filled = 0;
        std::int32_t readIndex = 0;
    };
    std::unique_ptr<State> m_state;
};

} // namespace kx
