#pragma once

// Turns one LayerStack into one finished frame in the target of a bound backend.
//
// At most one backend is bound. A backend that can draw uploaded textures
// (CompositorBackendWithTextureOverlay, the preview backend) binds as the preview kind, any other
// as the offscreen kind; binding a non-null backend of one kind unbinds the other. The compositor
// owns nothing of the backend. compose runs on the thread that owns the backend's GL context and
// keeps no frame state.

#include "render/compositor/ComposeWithBackend.h"

namespace kx {

class Compositor {
public:
    template <class Backend> void setBackend(Backend* backend)
    {
        ComposeFn fn
            = [](void* b, const LayerStack& stack) { return composeWithBackend(*static_cast<Backend*>(b), stack); };
        if constexpr (CompositorBackendWithTextureOverlay<Backend>) {
            m_preview = backend;
            m_previewFn = backend ? fn : nullptr;
            if (backend != nullptr) {
                m_offscreen = nullptr;
                m_offscreenFn = nullptr;
            }
        } else {
            m_offscreen = backend;
            m_offscreenFn = backend ? fn : nullptr;
            if (backend != nullptr) {
                m_preview = nullptr;
                m_previewFn = nullptr;
            }
        }
    }

    // 0 when the frame is complete, else the first failure's code (-1: no backend bound).
    int compose(const LayerStack& stack);

    bool hasOffscreenBackend() const { return m_offscreen != nullptr; }
    bool hasPreviewBackend() const { return m_preview != nullptr; }

private:
    using ComposeFn = int (*)(void*, const LayerStack&);
    void* m_offscreen = nullptr;
    ComposeFn m_offscreenFn = nullptr;
    void* m_preview = nullptr;
    ComposeFn m_previewFn = nullptr;
};

} // namespace kx
