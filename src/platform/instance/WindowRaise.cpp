#include "platform/instance/WindowRaise.h"

#if defined(__linux__)
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#endif

namespace kx::platform {

#if defined(__linux__)
namespace {

xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

} // namespace
#endif

RaiseResult raiseNativeWindow(std::uint64_t windowId)
{
#if defined(__linux__)
    if (windowId == 0 || windowId > 0xffffffffull)
        return RaiseResult::NoSuchWindow;
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return RaiseResult::NoDisplay;
    }
    const auto window = static_cast<xcb_window_t>(windowId);
    xcb_get_window_attributes_reply_t* attrs
        = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    if (!attrs) {
        xcb_disconnect(c);
        return RaiseResult::NoSuchWindow;
    }
    const bool mapped = attrs->map_state != XCB_MAP_STATE_UNMAPPED;
    std::free(attrs);

    xcb_screen_t* screen = nullptr;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; it.rem; ++i, xcb_screen_next(&it)) {
        if (i == screenNumber) {
            screen = it.data;
            break;
        }
    }
    // Un-minimize: mapping an iconic window returns it to the normal state.
    if (!mapped)
        xcb_map_window(c, window);
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    const xcb_atom_t active = internAtom(c, "_NET_ACTIVE_WINDOW");
    if (screen && active != XCB_ATOM_NONE) {
        xcb_client_message_event_t ev;
        std::memset(&ev, 0, sizeof ev);
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = window;
        ev.type = active;
        ev.data.data32[0] = 1; // source: an application
        ev.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&ev));
    }
    xcb_flush(c);
    // A round trip so that the requests reach the server before this process ends.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
    return RaiseResult::Raised;
#else
    (void)windowId;
    return RaiseResult::NoDisplay;
#endif
}

} // namespace kx::platform
