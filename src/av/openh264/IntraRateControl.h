#pragma once
// Rate control for all-keyframe H.264 from OpenH264. The library's own rate control restarts at
// every IDR picture, so with a keyframe on every frame it never adapts and the bit rate runs far
// past its target. This controller picks one quantiser per frame instead: it starts from the bits
// per pixel the target allows and steers by the size of each encoded frame against a budget that
// carries over- and undershoot forward, so the file as a whole lands on the target.
#include <cstdint>

namespace kx::av {

class IntraRateControl {
public:
    static constexpr int kMinQp = 10;
    static constexpr int kMaxQp = 51;
    static constexpr int kMaxStep = 4; // largest quantiser change from one frame to the next

    // bitRate in bit/s; fps frames per second; width × height the picture.
    IntraRateControl(std::int64_t bitRate, double fps, int width, int height);

    // The quantiser for the next frame.
    int qp() const { return qp_; }
    // After a frame is encoded: its size in bytes. Returns true when the quantiser changed.
    bool frameEncoded(std::int64_t bytes);

    double targetFrameBytes() const { return targetFrameBytes_; }

private:
    double targetFrameBytes_ = 0.0;
    double overshootBytes_ = 0.0; // spent minus budget so far
    double window_ = 0.0; // frames over which an overshoot is paid back
    int qp_ = 26;
};

} // namespace kx::av
