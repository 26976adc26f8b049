#pragma once
// The hardware video decoder profiles of one adapter, as the system's video device lists them.
#include <cstdint>
#include <vector>

namespace kx::platform::gpu {

enum class DecoderProfileKind {
    H264, // H.264 VLD without film grain; the format asked is NV12
    HevcMain, // HEVC Main; NV12
    HevcMain10, // HEVC Main10; P010
    Other,
};

struct DecoderProfileEntry {
    bool readOk = false; // the profile could be read
    DecoderProfileKind kind = DecoderProfileKind::Other;
    bool checkOk = false; // the output format check ran (only for the three known kinds)
    bool supported = false; // the output format is supported
};

struct DecoderProfileReport {
    // A video decoding device was created on the adapter with the given index and LUID.
    bool deviceOk = false;
    std::vector<DecoderProfileEntry> profiles;
};

// Creates a video decoding device on the adapter and lists its profiles. Blocks as long as the
// driver takes. Systems without such a query report deviceOk = false.
DecoderProfileReport queryDecoderProfiles(int32_t index, uint32_t luidLow, int32_t luidHigh);

} // namespace kx::platform::gpu
