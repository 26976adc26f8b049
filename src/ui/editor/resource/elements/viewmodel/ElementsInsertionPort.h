#pragma once
// What the Elements tab asks of the editing session to place an element as a picture-in-picture
// slice: tracks, the undo macro, the importer's slice creation and the effects setters. One adapter
// forwards to the real session and its controllers; tests may hand a recording double instead.
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace kx {
class EditorSession;
}

namespace kx::elements {

class ElementsInsertionPort {
public:
    virtual ~ElementsInsertionPort();

    virtual bool hasProject() const = 0;
    virtual qint64 playheadMs() const = 0;
    // Uuids of the video tracks, the main track first.
    virtual QStringList videoTrackUuids() const = 0;
    // A new overlay track's uuid, "" when refused.
    virtual QString addVideoTrack() = 0;
    virtual void beginMacro(const QString& name) = 0;
    virtual void endMacro() = 0;
    virtual QString addPhotoSliceToTrack(const QString& path, const QString& trackUuid, qint64 atMs, bool animated) = 0;
    virtual QString addVideoSliceToTrack(const QString& path, const QString& trackUuid, qint64 atMs) = 0;
    // Marks the slice as made from an element (no undo entry of its own).
    virtual void setSliceFromElements(const QString& uuid, bool value) = 0;
    virtual QVariantMap sliceTransform(const QString& uuid) const = 0;
    virtual void setSliceTransform(
        const QString& uuid, double x, double y, double scale, double rotationDeg, double scaleX, double scaleY)
        = 0;
    virtual void setSliceScaleMode(const QString& uuid, int mode) = 0;
    virtual void setSliceCustomSvgMask(const QString& uuid, const QString& svg) = 0;
    virtual void coverCropSliceToAspect(const QString& uuid, double aspect) = 0;
    virtual void setSliceMockupOverlay(const QString& uuid, const QString& overlay, const QString& underlay) = 0;
    virtual void setSliceFrameSvgInfo(const QString& uuid, const QString& identifier, qint64 createTimeMs,
        int ratioWidth, int ratioHeight, const QString& localSvgPath)
        = 0;
    virtual QVariantMap sliceTrimInfo(const QString& uuid) const = 0;
    virtual void selectInsertedClip(const QString& uuid, qint64 startUs, qint64 durationUs) = 0;
};

// The adapter over the editing session; null for a null session.
std::unique_ptr<ElementsInsertionPort> makeElementsInsertionPort(EditorSession* session);

} // namespace kx::elements
