#pragma once
namespace kx {

// Whether the primary display reports the HDR10 colour space (ST 2084 transfer, BT.2020
// primaries). This platform offers no query for a display's colour space, so the answer is
// false; the reason is logged once per process.
bool isPrimaryDisplayHdrCapable();

} // namespace kx
