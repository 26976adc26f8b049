#pragma once
// Brings a top-level window of another process to the front on the X display named by $DISPLAY:
// an iconified or unmapped window is mapped again (which restores it), raised to the top of the
// stack and offered to the window manager for activation with _NET_ACTIVE_WINDOW.
#include <cstdint>

namespace kx::platform {

enum class RaiseResult {
    Raised,
    NoDisplay, // no X display to talk to (Wayland-only session, no $DISPLAY)
    NoSuchWindow, // the id is 0 or names no existing window
};

RaiseResult raiseNativeWindow(std::uint64_t windowId);

} // namespace kx::platform
