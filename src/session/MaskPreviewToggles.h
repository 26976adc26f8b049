#pragma once

// The two preview-only mask switches: the item whose mask is shown in full (outside dimmed, not
// cut away) and the item drawn dimmed. Each uuid has its own mutex because the preview renderer
// reads them on its thread; an empty string means none. Never part of an export.

#include <mutex>
#include <string>

namespace kx {

class MaskPreviewToggles {
public:
    // Store the uuid; true when it differed from the stored one.
    bool setFullPreviewUuid(const std::string& uuid)
    {
        std::lock_guard lock(m_fullMutex);
        if (m_full == uuid)
            return false;
        m_full = uuid;
        return true;
    }
    bool setDimmedUuid(const std::string& uuid)
    {
        std::lock_guard lock(m_dimMutex);
        if (m_dimmed == uuid)
            return false;
        m_dimmed = uuid;
        return true;
    }
    std::string fullPreviewUuid() const
    {
        std::lock_guard lock(m_fullMutex);
        return m_full;
    }
    std::string dimmedUuid() const
    {
        std::lock_guard lock(m_dimMutex);
        return m_dimmed;
    }

private:
    mutable std::mutex m_fullMutex;
    mutable std::mutex m_dimMutex;
    std::string m_full;
    std::string m_dimmed;
};

} // namespace kx
