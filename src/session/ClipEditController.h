#pragma once

// Clip editing (split, duplicate, delete, clipboard). The session asks it whether the clipboard
// holds an item and to release atlases no slice uses any more.
// Owned by the editing session (a QObject child); GUI thread only.

#include <QObject>
#include <QString>

#include <string>

namespace kx {

class EditorSession;

class ClipEditController : public QObject {
    Q_OBJECT

public:
    explicit ClipEditController(EditorSession* session, QObject* parent = nullptr);
    ~ClipEditController() override;

    EditorSession* session() const { return m_session; }
    bool clipboardHasItem() const { return false; }
    // Releases the thumbnail atlas of a media file when no slice uses it; false: nothing released.
    bool releaseAtlasIfUnreferenced(const std::string& mediaPath)
    {
        (void)mediaPath;
        return false;
    }

private:
    EditorSession* m_session = nullptr;
};

} // namespace kx
