#pragma once
// The sink every encoder hands its packets to. The packet is borrowed: valid only during the
// call, with timestamps in the encoder's codec time base.
#include <functional>

struct AVPacket;

namespace kx {

using PacketCallback = std::function<void(AVPacket*)>;

} // namespace kx
