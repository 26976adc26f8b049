#include "ui/editor/resource/elements/viewmodel/ElementsInsertionPort.h"

#include "project/project/Project.h"
#include "session/ClipEditController.h"
#include "session/EditorSession.h"
#include "session/EffectsController.h"
#include "session/ImportController.h"

namespace kx::elements {

ElementsInsertionPort::~ElementsInsertionPort() = default;

namespace {

class SessionInsertionPort final : public ElementsInsertionPort {
public:
    explicit SessionInsertionPort(EditorSession* session)
        : m_session(session)
    {
    }

    bool hasProject() const override { return m_session->hasProject(); }
    qint64 playheadMs() const override { return m_session->playheadMs(); }
    QStringList videoTrackUuids() const override
    {
        QStringList out;
        for (const VideoTrack* track : m_session->videoTracks())
            if (track)
                out.push_back(QString::fromStdString(track->uuid));
        return out;
    }
    QString addVideoTrack() override { return m_session->clipEditController()->addVideoTrack(); }
    void beginMacro(const QString& name) override { m_session->beginMacro(name); }
    void endMacro() override { m_session->endMacro(); }
    QString addPhotoSliceToTrack(const QString& path, const QString& trackUuid, qint64 atMs, bool animated) override
    {
        return m_session->importController()->addPhotoSliceToTrack(path, trackUuid, atMs, -1, false, animated, true);
    }
    QString addVideoSliceToTrack(const QString& path, const QString& trackUuid, qint64 atMs) override
    {
        return m_session->importController()->addVideoSliceToTrack(path, trackUuid, atMs, -1);
    }
    void setSliceFromElements(const QString& uuid, bool value) override
    {
        // A flag of the slice's source record; undoing the insertion removes the slice with it.
        if (Project* project = m_session->project())
            if (VideoSlice* slice = project->findVideoSlice(uuid.toStdString()))
                slice->mediaInfo.fromElements = value;
    }
    QVariantMap sliceTransform(const QString& uuid) const override
    {
        return m_session->effectsController()->sliceTransform(uuid);
    }
    void setSliceTransform(const QString& uuid, double x, double y, double scale, double rotationDeg, double scaleX,
        double scaleY) override
    {
        m_session->effectsController()->setSliceTransform(uuid, x, y, scale, rotationDeg, scaleX, scaleY);
    }
    void setSliceScaleMode(const QString& uuid, int mode) override
    {
        m_session->effectsController()->setSliceScaleMode(uuid, mode);
    }
    void setSliceCustomSvgMask(const QString& uuid, const QString& svg) override
    {
        m_session->effectsController()->setSliceCustomSvgMask(uuid, svg);
    }
    void coverCropSliceToAspect(const QString& uuid, double aspect) override
    {
        m_session->effectsController()->coverCropSliceToAspect(uuid, aspect);
    }
    void setSliceMockupOverlay(const QString& uuid, const QString& overlay, const QString& underlay) override
    {
        m_session->effectsController()->setSliceMockupOverlay(uuid, overlay, underlay);
    }
    void setSliceFrameSvgInfo(const QString& uuid, const QString& identifier, qint64 createTimeMs, int ratioWidth,
        int ratioHeight, const QString& localSvgPath) override
    {
        m_session->effectsController()->setSliceFrameSvgInfo(
            uuid, identifier, createTimeMs, ratioWidth, ratioHeight, localSvgPath);
    }
    QVariantMap sliceTrimInfo(const QString& uuid) const override { return m_session->sliceTrimInfo(uuid); }
    void selectInsertedClip(const QString& uuid, qint64 startUs, qint64 durationUs) override
    {
        m_session->selectInsertedClip(uuid, startUs, durationUs);
    }

private:
    EditorSession* m_session;
};

} // namespace

std::unique_ptr<ElementsInsertionPort> makeElementsInsertionPort(EditorSession* session)
{
    if (!session)
        return nullptr;
    return std::make_unique<SessionInsertionPort>(session);
}

} // namespace kx::elements
