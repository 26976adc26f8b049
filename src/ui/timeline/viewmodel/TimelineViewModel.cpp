// Construction and signal wiring of the timeline view model, the persisted view settings, the
// change tokens and the AI-task state of slices.
#include "ui/timeline/viewmodel/TimelineViewModel.h"

#include "app/config/AppPreferences.h" // the type only: its members are reached by name
#include "session/EditorSession.h"
#include "session/TimelineDragController.h"
#include "ui/timeline/models/SubtitleListModel.h"

#include <spdlog/spdlog.h>

namespace kx {

namespace {

constexpr int kScrubSettleMs = 200;
constexpr int kAutoScrollTickMs = 16;

// AI task states (the AI task service's numbering): 0 to 3 are active, 5 failed.
constexpr int kAiTaskLastActiveState = 3;
constexpr int kAiTaskFailedState = 5;
constexpr int kAiTaskKindTransition = 0;

} // namespace

TimelineViewModel::TimelineViewModel(EditorSession* session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
    m_culling = cullingWindowFor(m_viewportContentX, m_viewportWidthPx);
    m_scrubSettleTimer.setSingleShot(true);
    m_scrubSettleTimer.setInterval(kScrubSettleMs);
    connect(&m_scrubSettleTimer, &QTimer::timeout, this, &TimelineViewModel::onScrubSettle);

    if (m_session) {
        m_timelineCollapsed = preference("timelineCollapsed").toBool();
        connectSession();
        runPlayheadOccupancyRefresh();
    }

    m_autoScrollTimer.setInterval(kAutoScrollTickMs);
    connect(&m_autoScrollTimer, &QTimer::timeout, this, &TimelineViewModel::onAutoScrollTick);

    m_zoomAnimation.setEasingCurve(QEasingCurve::Linear);
    connect(&m_zoomAnimation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { setPxPerMs(value.toDouble()); });
    connect(&m_zoomAnimation, &QAbstractAnimation::stateChanged, this, [this](QAbstractAnimation::State state) {
        const bool running = state == QAbstractAnimation::Running;
        if (running != m_zooming) {
            m_zooming = running;
            emit zoomingChanged();
        }
    });

    m_zoomSettleTimer.setSingleShot(true);
    m_zoomSettleTimer.setInterval(0);
    connect(&m_zoomSettleTimer, &QTimer::timeout, this, &TimelineViewModel::onZoomSettle);
}

TimelineViewModel::~TimelineViewModel()
{
    m_zoomAnimation.stop();
}

void TimelineViewModel::connectSession()
{
    EditorSession* s = m_session;
    // 1: AI-task state of slices follows the project (the AI task service adds its own signal).
    connect(s, &EditorSession::projectChanged, this, &TimelineViewModel::bumpAiTaskRevision);

    // 2: persisted view settings.
    if (QObject* prefs = preferences()) {
        const std::pair<const char*, const char*> forwards[] = {
            { SIGNAL(mainTrackPositionChanged()), SIGNAL(mainTrackOnTopChanged()) },
            { SIGNAL(mainTrackModeChanged()), SIGNAL(mainTrackProChanged()) },
            { SIGNAL(autoRippleEnabledChanged()), SIGNAL(autoRippleEnabledChanged()) },
            { SIGNAL(hoverPreviewEnabledChanged()), SIGNAL(hoverPreviewEnabledChanged()) },
            { SIGNAL(overlayTrackHeightChanged()), SIGNAL(overlayTrackHeightChanged()) },
            { SIGNAL(timelineHeightRatioChanged()), SIGNAL(timelineHeightRatioChanged()) },
        };
        for (const auto& [theirs, ours] : forwards) {
            connect(prefs, theirs, this, ours);
            connect(prefs, theirs, this, SLOT(syncCollapsedFromPreferences()));
        }
    }

    // 3-5.
    connect(
        s, &EditorSession::subTrackExtensionEnabledChanged, this, &TimelineViewModel::subTrackExtensionEnabledChanged);
    if (TimelineDragController* drag = s->dragController())
        connect(drag, &TimelineDragController::liveTrimDoomedIdsChanged, this,
            &TimelineViewModel::liveTrimDoomedIdsChanged);
    connect(s, &EditorSession::projectDurationMsChanged, this, [this] { emitScaleChanged(false); });

    // 6-10.
    connect(s, &EditorSession::seekCompleted, this, &TimelineViewModel::onSessionSeekCompleted);
    connect(s, &EditorSession::videoTracksChanged, this, &TimelineViewModel::onSessionVideoTracksChanged);
    connect(s, &EditorSession::photoTracksChanged, this, &TimelineViewModel::onSessionPhotoTracksChanged);
    connect(s, &EditorSession::audioTracksChanged, this, &TimelineViewModel::onSessionAudioTracksChanged);
    connect(s, &EditorSession::subtitleTracksChanged, this, &TimelineViewModel::onSessionSubtitleTracksChanged);
    connect(s, &EditorSession::autoCaptionsCommitted, this, &TimelineViewModel::onAutoCaptionsCommitted);
    connect(s, &EditorSession::previewClipSelected, this, &TimelineViewModel::onPreviewClipSelected);
    connect(s, &EditorSession::playheadMsChanged, this, &TimelineViewModel::requestPlayheadOccupancyRefresh);

    // 11: structural changes of the video tracks refresh the occupancy, then the card order.
    const auto structural = [this, s](auto signal) {
        connect(s, signal, this, &TimelineViewModel::requestPlayheadOccupancyRefreshForced);
        connect(s, signal, this, &TimelineViewModel::bumpMainLaneOrder);
    };
    structural(&EditorSession::clipInserted);
    structural(&EditorSession::clipRemoved);
    structural(&EditorSession::clipChanged);
    structural(&EditorSession::videoTracksChanged);

    // 12.
    connect(s, &EditorSession::musicInserted, this, &TimelineViewModel::requestPlayheadOccupancyRefreshForced);
    connect(s, &EditorSession::musicRemoved, this, &TimelineViewModel::requestPlayheadOccupancyRefreshForced);
    connect(s, &EditorSession::subtitleInserted, this, &TimelineViewModel::requestPlayheadOccupancyRefreshForced);
    connect(s, &EditorSession::subtitleRemoved, this, &TimelineViewModel::requestPlayheadOccupancyRefreshForced);
    connect(
        s, &EditorSession::subtitleTrackBatchChanged, this, &TimelineViewModel::requestPlayheadOccupancyRefreshForced);

    // 13: a new project changes everything.
    connect(s, &EditorSession::projectChanged, this, &TimelineViewModel::videoTracksChanged);
    connect(s, &EditorSession::projectChanged, this, &TimelineViewModel::bumpMainLaneOrder);
    connect(s, &EditorSession::projectChanged, this, &TimelineViewModel::photoTracksChanged);
    connect(s, &EditorSession::projectChanged, this, &TimelineViewModel::audioTracksChanged);
    connect(s, &EditorSession::projectChanged, this, &TimelineViewModel::subtitleTracksChanged);
    connect(s, &EditorSession::projectChanged, this, &TimelineViewModel::requestPlayheadOccupancyRefreshForced);

    // 14-15.
    connect(s, &EditorSession::moveSliceStateChanged, this, &TimelineViewModel::onMoveSliceStateChanged);
    connect(s, &EditorSession::absorbGuideChanged, this, &TimelineViewModel::absorbGuideChanged);

    // 16: the leading offset follows the main track.
    for (auto signal : { &EditorSession::videoTracksChanged, &EditorSession::projectChanged })
        connect(s, signal, this, &TimelineViewModel::mainTrackLeadingOffsetMsChanged);
    connect(s, &EditorSession::clipChanged, this, &TimelineViewModel::mainTrackLeadingOffsetMsChanged);
    connect(s, &EditorSession::clipInserted, this, &TimelineViewModel::mainTrackLeadingOffsetMsChanged);
    connect(s, &EditorSession::clipRemoved, this, &TimelineViewModel::mainTrackLeadingOffsetMsChanged);

    // 17: any item or track change invalidates lane layouts and item ranges.
    connect(s, &EditorSession::clipChanged, this, &TimelineViewModel::bumpClipRange);
    connect(s, &EditorSession::clipInserted, this, &TimelineViewModel::bumpClipRange);
    connect(s, &EditorSession::clipRemoved, this, &TimelineViewModel::bumpClipRange);
    connect(s, &EditorSession::musicChanged, this, &TimelineViewModel::bumpClipRange);
    connect(s, &EditorSession::musicInserted, this, &TimelineViewModel::bumpClipRange);
    connect(s, &EditorSession::musicRemoved, this, &TimelineViewModel::bumpClipRange);
    connect(s, &EditorSession::subtitleChanged, this, &TimelineViewModel::bumpClipRange);
    connect(s, &EditorSession::subtitleInserted, this, &TimelineViewModel::bumpClipRange);
    connect(s, &EditorSession::subtitleRemoved, this, &TimelineViewModel::bumpClipRange);
    connect(s, &EditorSession::subtitleTrackBatchChanged, this, &TimelineViewModel::bumpClipRange);
    for (auto signal :
        { &EditorSession::projectChanged, &EditorSession::videoTracksChanged, &EditorSession::photoTracksChanged,
            &EditorSession::audioTracksChanged, &EditorSession::subtitleTracksChanged })
        connect(s, signal, this, &TimelineViewModel::bumpClipRange);
}

QObject* TimelineViewModel::preferences() const
{
    return m_session ? static_cast<QObject*>(m_session->preferences()) : nullptr;
}

QVariant TimelineViewModel::preference(const char* name) const
{
    const QObject* prefs = preferences();
    return prefs ? prefs->property(name) : QVariant();
}

void TimelineViewModel::setPreference(const char* name, const QVariant& value)
{
    if (QObject* prefs = preferences())
        prefs->setProperty(name, value);
}

void TimelineViewModel::syncCollapsedFromPreferences()
{
    m_timelineCollapsed = preference("timelineCollapsed").toBool();
}

void TimelineViewModel::bumpAiTaskRevision()
{
    m_aiTaskRevision = static_cast<std::int32_t>(static_cast<std::uint32_t>(m_aiTaskRevision) + 1u);
    emit aiTaskRevisionChanged();
}

void TimelineViewModel::bumpMainLaneOrder()
{
    m_mainLaneOrderRevision = static_cast<std::int32_t>(static_cast<std::uint32_t>(m_mainLaneOrderRevision) + 1u);
    emit mainLaneOrderChanged();
}

void TimelineViewModel::bumpClipRange()
{
    m_laneLayoutCacheStale = true;
    m_laneLayoutCache.clear();
    ++m_clipRangeRevision;
    emit clipRangeRevisionChanged();
}

void TimelineViewModel::onMoveSliceStateChanged()
{
    if (m_inMoveStep)
        emit dragOffsetChanged();
    else {
        emit dragStateChanged();
        emit dragOffsetChanged();
    }
}

void TimelineViewModel::onAutoCaptionsCommitted(const QString& trackUuid)
{
    SubtitleListModel* model = subtitleModelForUuid(trackUuid);
    if (model && model->subLaneCount() > 1)
        setExpandedTrack(trackUuid);
}

void TimelineViewModel::onPreviewClipSelected(const QString& uuid)
{
    const QString t = foldableTrackUuidForClip(uuid);
    setExpandedTrack(t);
    if (!t.isEmpty())
        emit ensureClipVisible(uuid);
}

void TimelineViewModel::setAiTaskService(QObject* service)
{
    if (m_aiTaskService)
        disconnect(m_aiTaskService, nullptr, this, nullptr);
    m_aiTaskService = service;
    if (service && service->metaObject()->indexOfSignal("taskChanged()") >= 0)
        connect(service, SIGNAL(taskChanged()), this, SLOT(bumpAiTaskRevision()));
}

// ---- Persisted view settings ----

bool TimelineViewModel::mainTrackOnTop() const
{
    return preference("mainTrackPosition").toString() == QLatin1String("top");
}

void TimelineViewModel::setMainTrackOnTop(bool top)
{
    setPreference("mainTrackPosition", top ? QStringLiteral("top") : QStringLiteral("bottom"));
}

bool TimelineViewModel::mainTrackPro() const
{
    return preference("mainTrackMode").toString() == QLatin1String("pro");
}

void TimelineViewModel::setMainTrackPro(bool pro)
{
    setPreference("mainTrackMode", pro ? QStringLiteral("pro") : QStringLiteral("quick"));
}

bool TimelineViewModel::autoRippleEnabled() const
{
    return preference("autoRippleEnabled").toBool();
}

void TimelineViewModel::setAutoRippleEnabled(bool enabled)
{
    setPreference("autoRippleEnabled", enabled);
}

bool TimelineViewModel::hoverPreviewEnabled() const
{
    return !preferences() || preference("hoverPreviewEnabled").toBool();
}

void TimelineViewModel::setHoverPreviewEnabled(bool enabled)
{
    setPreference("hoverPreviewEnabled", enabled);
}

QString TimelineViewModel::overlayTrackHeight() const
{
    return preferences() ? preference("overlayTrackHeight").toString() : QStringLiteral("large");
}

void TimelineViewModel::setOverlayTrackHeight(const QString& id)
{
    setPreference("overlayTrackHeight", id);
}

bool TimelineViewModel::subTrackExtensionEnabled() const
{
    return !m_session || m_session->subTrackExtensionEnabled();
}

void TimelineViewModel::setSubTrackExtensionEnabled(bool enabled)
{
    if (m_session)
        m_session->setSubTrackExtensionEnabled(enabled);
}

qint64 TimelineViewModel::trailingFreeMs() const
{
    return m_session ? m_session->trailingFreeMs() : 0;
}

void TimelineViewModel::setTrailingFreeMs(qint64 ms)
{
    if (!m_session)
        return;
    const qint64 before = m_session->trailingFreeMs();
    m_session->setTrailingFreeMs(ms);
    if (m_session->trailingFreeMs() != before)
        emit trailingFreeMsChanged();
}

double TimelineViewModel::timelineHeightRatio() const
{
    return preferences() ? preference("timelineHeightRatio").toDouble() : 0.0;
}

// ---- AI task state ----

QVariantMap TimelineViewModel::aiTaskForSlice(const QString& sliceUuid) const
{
    QVariantMap task;
    if (!m_aiTaskService || !m_session || sliceUuid.isEmpty())
        return task;
    QMetaObject::invokeMethod(m_aiTaskService.data(), "taskForSlice", Qt::DirectConnection,
        Q_RETURN_ARG(QVariantMap, task), Q_ARG(QString, m_session->projectDirPath()), Q_ARG(QString, sliceUuid));
    return task;
}

int TimelineViewModel::aiTaskStateForSlice(const QString& sliceUuid) const
{
    const QVariantMap task = aiTaskForSlice(sliceUuid);
    if (task.isEmpty())
        return AiSliceNone;
    const int state = task.value(QStringLiteral("state")).toInt();
    if (state >= 0 && state <= kAiTaskLastActiveState)
        return AiSliceGenerating;
    if (state == kAiTaskFailedState && task.value(QStringLiteral("retryAllowed")).toBool())
        return AiSliceRetryable;
    return AiSliceNone;
}

void TimelineViewModel::retryAiTaskForSlice(const QString& sliceUuid)
{
    const QVariantMap task = aiTaskForSlice(sliceUuid);
    if (task.isEmpty()) {
        spdlog::warn("timelineVM: no AI task to retry for slice {}", sliceUuid.toStdString());
        return;
    }
    if (task.value(QStringLiteral("kind")).toInt() != kAiTaskKindTransition)
        return;
    QMetaObject::invokeMethod(m_aiTaskService.data(), "retry", Qt::DirectConnection,
        Q_ARG(QString, task.value(QStringLiteral("id")).toString()));
}

QStringList TimelineViewModel::generatingClipIds() const
{
    QStringList ids;
    if (!m_aiTaskService || !m_session)
        return ids;
    QMetaObject::invokeMethod(m_aiTaskService.data(), "generatingClipIdsFor", Qt::DirectConnection,
        Q_RETURN_ARG(QStringList, ids), Q_ARG(QString, m_session->projectDirPath()));
    ids.removeDuplicates();
    return ids;
}

} // namespace kx
