// Zoom, viewport, ruler and edge auto-scroll of the timeline view model, and the timeline's
// height and section split.
#include "ui/timeline/viewmodel/TimelineViewModel.h"

#include "session/EditorSession.h"
#include "session/TimelineDragController.h"
#include "ui/timeline/viewmodel/TimelineSections.h"

#include <spdlog/spdlog.h>

#include <cmath>

namespace kx {

namespace {

bool sameRelative(double a, double b)
{
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

} // namespace

qint64 TimelineViewModel::mainTrackLeadingOffsetMs() const
{
    return m_session ? m_session->mainTrackLeadingOffsetMs() : 0;
}

void TimelineViewModel::emitScaleChanged(bool settling)
{
    const bool previous = m_scaleSettling;
    m_scaleSettling = settling;
    emit scaleChanged();
    m_scaleSettling = previous;
}

void TimelineViewModel::setPxPerMs(double v)
{
    if (!std::isfinite(v)) {
        spdlog::warn("TimelineViewModel::setPxPerMs: ignoring a scale that is not finite");
        return;
    }
    v = clampPxPerMs(v);
    if (v == m_pxPerMs)
        return;
    m_pxPerMs = v;
    if (!m_zooming) {
        m_zooming = true;
        emit zoomingChanged();
        m_zoomSettleTimer.start();
    }
    emitScaleChanged(true);
    if (m_activeLeftTrimVisualFollow)
        emit activeLeftTrimVisualOffsetPxChanged();
}

void TimelineViewModel::onZoomSettle()
{
    if (m_zoomAnimation.state() == QAbstractAnimation::Running)
        return;
    if (m_zooming) {
        m_zooming = false;
        emit zoomingChanged();
    }
}

void TimelineViewModel::animateToPxPerMs(double target, int durationMs)
{
    if (!std::isfinite(target)) {
        spdlog::warn("TimelineViewModel::animateToPxPerMs: ignoring a scale that is not finite");
        return;
    }
    target = clampPxPerMs(target);
    m_zoomAnimation.stop();
    if (durationMs < 1 || std::abs(target - m_pxPerMs) < 0.000000001) {
        setPxPerMs(target);
        return;
    }
    m_zoomAnimation.setStartValue(m_pxPerMs);
    m_zoomAnimation.setEndValue(target);
    m_zoomAnimation.setDuration(durationMs);
    m_zoomAnimation.start();
}

void TimelineViewModel::zoom(double anchorPx, double factor)
{
    if (!std::isfinite(anchorPx) || !std::isfinite(factor) || factor <= 0.0) {
        spdlog::warn("TimelineViewModel::zoom: ignoring anchor {} factor {}", anchorPx, factor);
        return;
    }
    const double next = clampPxPerMs(m_pxPerMs * factor);
    if (next == m_pxPerMs)
        return;
    const double lead = static_cast<double>(mainTrackLeadingOffsetMs());
    const auto anchorMs = static_cast<double>(pxToMs(anchorPx));
    m_pxPerMs = next;
    m_viewportStartMs = anchorMs - lead - anchorPx / next;
    emitScaleChanged(true);
    emit viewportChanged();
    updateCullingWindow();
    if (m_activeLeftTrimVisualFollow)
        emit activeLeftTrimVisualOffsetPxChanged();
}

double TimelineViewModel::msToPx(double ms) const
{
    return timelineMsToPx(ms, m_viewportStartMs, static_cast<double>(mainTrackLeadingOffsetMs()), m_pxPerMs);
}

qint64 TimelineViewModel::pxToMs(double px) const
{
    return timelinePxToMs(px, m_viewportStartMs, static_cast<double>(mainTrackLeadingOffsetMs()), m_pxPerMs);
}

void TimelineViewModel::setViewportStartMs(double ms)
{
    if (!std::isfinite(ms) || sameRelative(m_viewportStartMs, ms))
        return;
    m_viewportStartMs = ms;
    emit viewportChanged();
}

void TimelineViewModel::setViewportWidthPx(double px)
{
    if (!std::isfinite(px) || sameRelative(m_viewportWidthPx, px))
        return;
    m_viewportWidthPx = std::max(px, 0.0);
    emit viewportChanged();
    updateCullingWindow();
}

void TimelineViewModel::setViewportContentX(double x)
{
    if (!std::isfinite(x) || std::abs(m_viewportContentX - x) < 0.5)
        return;
    m_viewportContentX = x;
    emit viewportChanged();
    updateCullingWindow();
}

void TimelineViewModel::updateCullingWindow()
{
    const CullingWindow next = cullingWindowFor(m_viewportContentX, m_viewportWidthPx);
    if (next == m_culling)
        return;
    m_culling = next;
    emit cullingWindowChanged();
}

void TimelineViewModel::setScrollPolicy(ScrollPolicy policy)
{
    if (policy == m_scrollPolicy)
        return;
    m_scrollPolicy = policy;
    spdlog::info(
        "TimelineViewModel: scrollPolicy -> {}", policy == ScrollPolicy::PinTracks ? "PinTracks" : "PinPlayhead");
    emit scrollPolicyChanged();
}

double TimelineViewModel::desiredContentXForPlayhead(
    double playheadMs, double viewportW, double contentW, double leftPadPx) const
{
    double origin = 0.0;
    if (m_session) {
        if (m_activeLeftTrimVisualFollow)
            origin = static_cast<double>(m_leftTrimBaselineOriginMs);
        else
            origin = static_cast<double>(
                std::min<qint64>(std::max<qint64>(m_session->playheadMs(), 0), mainTrackLeadingOffsetMs()));
    }
    return desiredContentX(playheadMs, origin, m_pxPerMs, viewportW, contentW, leftPadPx);
}

double TimelineViewModel::contentSnapDx(double contentX, double dpr) const
{
    return kx::contentSnapDx(contentX, dpr);
}

QVariantList TimelineViewModel::rulerTicks() const
{
    RulerWindow window;
    window.pxPerMs = m_pxPerMs;
    window.viewportWidthPx = m_viewportWidthPx;
    window.viewportContentX = m_viewportContentX;
    window.leadMs = static_cast<double>(mainTrackLeadingOffsetMs());
    window.durationMs = m_session ? static_cast<double>(m_session->durationMs()) : 0.0;
    QVariantList out;
    for (const RulerTick& tick : rulerTicksFor(window)) {
        out.push_back(QVariantMap {
            { QStringLiteral("ms"), tick.ms },
            { QStringLiteral("isMajor"), tick.isMajor },
            { QStringLiteral("label"), tick.label },
        });
    }
    return out;
}

void TimelineViewModel::setDragViewport(double cursorViewportX, double viewportWidthPx)
{
    m_dragCursorViewportX = std::isfinite(cursorViewportX) ? cursorViewportX : 0.0;
    m_dragViewportWidthPx = std::isfinite(viewportWidthPx) ? viewportWidthPx : 0.0;
    m_autoScrollArmed = m_dragViewportWidthPx > 0.0;
    TimelineDragController* drag = m_session ? m_session->dragController() : nullptr;
    if (m_autoScrollArmed && drag && !drag->draggingSliceId().isEmpty()) {
        if (!m_autoScrollTimer.isActive())
            m_autoScrollTimer.start();
    } else {
        m_autoScrollTimer.stop();
    }
}

void TimelineViewModel::onAutoScrollTick()
{
    TimelineDragController* drag = m_session ? m_session->dragController() : nullptr;
    if (!m_autoScrollArmed || !drag || drag->draggingSliceId().isEmpty()) {
        m_autoScrollTimer.stop();
        return;
    }
    const double step = autoScrollStepPx(m_dragCursorViewportX, m_dragViewportWidthPx);
    if (step == 0.0) {
        m_autoScrollTimer.stop();
        return;
    }
    m_inMoveStep = true;
    drag->updateMoveSlice(drag->draggingDxPx() + step, drag->draggingDyPx(), m_pxPerMs);
    m_inMoveStep = false;
    emit autoScrollPulsed(step);
}

// ---- Height and sections ----

double TimelineViewModel::maxTimelineHeight(double available, double minH) const
{
    return kx::maxTimelineHeight(available, minH);
}

double TimelineViewModel::snapTimelineHeight(double h, double minH, double maxH) const
{
    return kx::snapTimelineHeight(h, minH, maxH, m_timelineCollapsed);
}

double TimelineViewModel::alignTimelineHeight(double h, double minH, double maxH, double dpr) const
{
    return kx::alignTimelineHeight(h, minH, maxH, dpr);
}

double TimelineViewModel::userTimelineHeight(
    double ratio, double available, double minH, double maxH, double demandH) const
{
    return kx::userTimelineHeight(ratio, available, minH, maxH, demandH);
}

QVariantList TimelineViewModel::allocateSections(
    double budget, const QVariantList& sections, double dpr, const QVariantList& remainderOrder) const
{
    std::vector<SectionSpec> specs;
    specs.reserve(static_cast<std::size_t>(sections.size()));
    for (const QVariant& v : sections)
        specs.push_back(sectionSpecFromVariant(v));
    std::vector<double> heights = distributeSectionBudget(budget, specs);
    if (dpr > 0.0) {
        std::vector<int> order;
        for (const QVariant& v : remainderOrder)
            order.push_back(v.toInt());
        alignSectionHeights(heights, budget, specs, alignmentStepPx(dpr), order);
    }
    QVariantList out;
    for (double h : heights)
        out.push_back(h);
    return out;
}

void TimelineViewModel::setTimelineCollapsed(bool collapsed)
{
    if (collapsed == m_timelineCollapsed)
        return;
    m_timelineCollapsed = collapsed;
    spdlog::info("TimelineViewModel: timelineCollapsed -> {}", collapsed);
    emit timelineCollapsedChanged();
}

void TimelineViewModel::previewTimelineHeight(double h, double minH)
{
    setTimelineCollapsed(h <= minH + 1.0);
}

void TimelineViewModel::restoreTimelineCollapsed(bool collapsed)
{
    setTimelineCollapsed(collapsed);
}

void TimelineViewModel::commitTimelineHeight(double h, double available, double minH)
{
    const bool collapsed = h <= minH + 1.0;
    setTimelineCollapsed(collapsed);
    if (preferences()) {
        // The flag first: the ratio's change signal re-reads the stored flag into the view state.
        setPreference("timelineCollapsed", collapsed);
        setPreference("timelineHeightRatio", timelineHeightRatioFor(h, available));
    }
}

double TimelineViewModel::toggleTimelineExpanded(double available, double minH, double maxH)
{
    const double target = m_timelineCollapsed ? maxH : minH;
    commitTimelineHeight(target, available, minH);
    return target;
}

void TimelineViewModel::setTimelineHeightDragging(bool dragging)
{
    if (dragging == m_timelineHeightDragging)
        return;
    m_timelineHeightDragging = dragging;
    emit timelineHeightDraggingChanged();
}

} // namespace kx
