#include "session/KeyframeController.h"

#include "project/model/MusicItem.h"
#include "project/model/SubtitleItem.h"
#include "project/model/VideoSlice.h"
#include "project/project/Project.h"
#include "session/ClipEditController.h"
#include "session/EditorSession.h"
#include "session/EffectsController.h"
#include "session/EffectsKeyframeWriter.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

// The first keyframe with a time of 0 or more (the list is sorted).
std::size_t firstPlaced(const std::vector<Keyframe>& list)
{
    return static_cast<std::size_t>(
        std::partition_point(list.begin(), list.end(), [](const Keyframe& k) { return k.timeOffsetUs < 0; })
        - list.begin());
}

std::int64_t msToUs(double ms)
{
    return static_cast<std::int64_t>(std::llround(ms * 1000.0));
}

// Sets the easing; true when the normalized type or curve text changed.
bool setInterpolation(Keyframe& k, int type, const std::string& curve)
{
    const std::int32_t beforeType = k.interpolateType;
    const std::string beforeCurve = k.curvePoints;
    k.interpolateType = type;
    k.curvePoints = curve;
    k.normalizeInterpolation();
    return k.interpolateType != beforeType || k.curvePoints != beforeCurve;
}

void sortByTime(std::vector<Keyframe>& list)
{
    std::stable_sort(
        list.begin(), list.end(), [](const Keyframe& a, const Keyframe& b) { return a.timeOffsetUs < b.timeOffsetUs; });
}

// The look of the item a new keyframe records.
std::optional<KeyframeBase> keyframeBaseOf(const EditorSession& session, const std::string& uuid)
{
    KeyframeBase base;
    if (const VideoSlice* slice = session.findSlice(uuid)) {
        base.opacity = slice->opacity;
        base.transform = slice->transform;
        base.volume = slice->volume;
        base.blur = slice->blurModel;
        base.borderWidth = slice->borderWidth;
        base.borderColor = slice->borderColor;
        base.mask = slice->mask;
        base.filter = slice->filter;
        base.type = keyframe_kind::Visual;
        base.lengthUs = slice->displayDurationUs;
        return base;
    }
    if (const MusicItem* music = session.findMusicItem(uuid)) {
        base.volume = music->volume;
        base.type = keyframe_kind::Audio;
        const PageState& page = session.project()->currentState();
        base.lengthUs = itemEndUsByUuid(page, uuid) - itemStartUsByUuid(page, uuid);
        return base;
    }
    if (const SubtitleItem* text = session.findSubtitleItem(uuid)) {
        base.transform = text->transform;
        base.transform.posXNorm = text->posXNorm;
        base.transform.posYNorm = text->posYNorm;
        base.mask = text->mask;
        base.type = keyframe_kind::Text;
        base.lengthUs = text->endTimeUs - text->startTimeUs;
        base.subtitle = text;
        return base;
    }
    return std::nullopt;
}

} // namespace

KeyframeController::KeyframeController(EditorSession* session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
}

KeyframeController::~KeyframeController() = default;

std::int64_t KeyframeController::toleranceUs() const
{
    if (!m_session->hasProject())
        return kKeyframeMinToleranceUs;
    return keyframeToleranceUs(m_session->project()->currentState().timelineZoomPxPerMs);
}

const KeyframeContext* KeyframeController::contextOf(const std::string& uuid) const
{
    if (!m_session->hasProject() || uuid.empty())
        return nullptr;
    return m_session->project()->keyframeContextFor(uuid);
}

bool KeyframeController::isLocked(const QString& uuid) const
{
    if (const VideoSlice* slice = m_session->hasProject() ? m_session->findSlice(uuid.toStdString()) : nullptr;
        slice && slice->manualLocked)
        return true;
    const ClipEditController* clipEdit = m_session->clipEditController();
    return clipEdit && clipEdit->isClipLocked(uuid);
}

std::int64_t KeyframeController::localPlayheadUs(const std::string& uuid) const
{
    return m_session->playheadUs() - itemStartUsByUuid(m_session->project()->currentState(), uuid);
}

bool KeyframeController::insideItem(const std::string& uuid, std::int64_t localUs) const
{
    return isLocalTimeInsideItem(m_session->project()->currentState(), uuid, localUs);
}

std::optional<std::size_t> KeyframeController::curveKeyframeAt(const std::string& uuid, bool previewRule) const
{
    const KeyframeContext* context = contextOf(uuid);
    if (!context)
        return std::nullopt;
    const auto& list = context->keyframeArray;
    const std::size_t d = firstPlaced(list);
    if (previewRule && previewActiveFor(QString::fromStdString(uuid))) {
        if (m_previewKeyframeIndex > static_cast<int>(d) && m_previewKeyframeIndex < static_cast<int>(list.size()))
            return static_cast<std::size_t>(m_previewKeyframeIndex);
        return std::nullopt;
    }
    const std::int64_t local = localPlayheadUs(uuid);
    if (d + 1 >= list.size() || !insideItem(uuid, local))
        return std::nullopt;
    const std::int64_t tol = toleranceUs();
    std::size_t i = d + 1;
    while (list[i].timeOffsetUs + tol < local && i + 1 < list.size())
        ++i;
    return i;
}

// ---- Queries ----

double KeyframeController::snapToleranceMs() const
{
    return static_cast<double>(toleranceUs()) / 1000.0;
}

bool KeyframeController::hasKeyframeAtPlayhead(const QString& uuidQ) const
{
    const std::string uuid = uuidQ.toStdString();
    const KeyframeContext* context = contextOf(uuid);
    if (!context)
        return false;
    const std::int64_t local = localPlayheadUs(uuid);
    const std::int64_t tol = toleranceUs();
    return std::any_of(context->keyframeArray.begin(), context->keyframeArray.end(), [&](const Keyframe& k) {
        return k.timeOffsetUs >= 0 && std::llabs(k.timeOffsetUs - local) <= tol;
    });
}

bool KeyframeController::keyframeCurveEnabled(const QString& uuidQ) const
{
    const std::string uuid = uuidQ.toStdString();
    const KeyframeContext* context = contextOf(uuid);
    if (!context)
        return false;
    const auto& list = context->keyframeArray;
    const std::size_t d = firstPlaced(list);
    if (list.size() < 2 || list.size() - d < 2)
        return false;
    const std::int64_t local = localPlayheadUs(uuid);
    const std::int64_t tol = toleranceUs();
    return list[d].timeOffsetUs + tol < local && local <= list.back().timeOffsetUs + tol;
}

QVariantList KeyframeController::keyframeTimesForClip(const QString& uuidQ) const
{
    QVariantList out;
    const std::string uuid = uuidQ.toStdString();
    const KeyframeContext* context = contextOf(uuid);
    if (!context)
        return out;
    const PageState& page = m_session->project()->currentState();
    const std::int64_t duration = itemEndUsByUuid(page, uuid) - itemStartUsByUuid(page, uuid);
    for (const Keyframe& k : context->keyframeArray) {
        if (k.timeOffsetUs < 0 || (duration > 0 && k.timeOffsetUs > duration))
            continue;
        out.append(QVariantMap { { QStringLiteral("timeMs"), static_cast<double>(k.timeOffsetUs) / 1000.0 },
            { QStringLiteral("isCurve"), k.interpolateType != 0 },
            { QStringLiteral("isBoundary"), k.timeOffsetUs == 0 || (duration > 0 && k.timeOffsetUs == duration) } });
    }
    return out;
}

int KeyframeController::currentKeyframeInterpolateType(const QString& uuidQ) const
{
    const std::string uuid = uuidQ.toStdString();
    const KeyframeContext* context = contextOf(uuid);
    if (!context || context->keyframeArray.size() < 2)
        return 0;
    const auto i = curveKeyframeAt(uuid, true);
    return i ? context->keyframeArray[*i].interpolateType : 0;
}

QString KeyframeController::currentKeyframeCurvePointsJson(const QString& uuidQ) const
{
    const std::string uuid = uuidQ.toStdString();
    const KeyframeContext* context = contextOf(uuid);
    if (!context || context->keyframeArray.size() < 2)
        return {};
    const auto i = curveKeyframeAt(uuid, true);
    if (!i || context->keyframeArray[*i].interpolateType != easing_code::Custom)
        return {};
    return QString::fromStdString(context->keyframeArray[*i].curvePoints);
}

double KeyframeController::nextKeyframeAbsMsAfterDelete(const QString& uuidQ) const
{
    const std::string uuid = uuidQ.toStdString();
    const KeyframeContext* context = contextOf(uuid);
    if (!context || context->keyframeArray.size() < 2)
        return -1.0;
    const auto& list = context->keyframeArray;
    const std::int64_t start = itemStartUsByUuid(m_session->project()->currentState(), uuid);
    const std::int64_t playhead = m_session->playheadUs();
    const std::int64_t tol = toleranceUs();
    const std::size_t d = firstPlaced(list);
    for (std::size_t i = d; i < list.size(); ++i) {
        if (std::llabs(start + list[i].timeOffsetUs - playhead) > tol)
            continue;
        if (i + 1 < list.size())
            return static_cast<double>(start + list[i + 1].timeOffsetUs) / 1000.0;
        if (i >= d + 1)
            return static_cast<double>(start + list[i - 1].timeOffsetUs) / 1000.0;
        return -1.0;
    }
    return -1.0;
}

QVariantMap KeyframeController::keyframeCurvePreviewRange(const QString& uuidQ) const
{
    QVariantMap map { { QStringLiteral("valid"), false }, { QStringLiteral("startMs"), 0.0 },
        { QStringLiteral("endMs"), 0.0 }, { QStringLiteral("segmentMs"), 0.0 } };
    const std::string uuid = uuidQ.toStdString();
    const KeyframeContext* context = contextOf(uuid);
    if (!context || context->keyframeArray.size() < 2)
        return map;
    const auto i = curveKeyframeAt(uuid, true);
    if (!i || *i == 0)
        return map;
    const PageState& page = m_session->project()->currentState();
    const std::int64_t start = itemStartUsByUuid(page, uuid);
    const std::int64_t end = itemEndUsByUuid(page, uuid);
    const std::int64_t segStart = start + context->keyframeArray[*i - 1].timeOffsetUs;
    const std::int64_t segEnd = start + context->keyframeArray[*i].timeOffsetUs;
    const std::int64_t windowEnd = std::min(end, segEnd + 300'000);
    map[QStringLiteral("valid")] = segStart < windowEnd;
    map[QStringLiteral("startMs")] = static_cast<double>(segStart) / 1000.0;
    map[QStringLiteral("endMs")] = static_cast<double>(windowEnd) / 1000.0;
    map[QStringLiteral("segmentMs")] = static_cast<double>(segEnd - segStart) / 1000.0;
    return map;
}

// ---- Insert and delete ----

bool KeyframeController::insertKeyframeAtPlayhead(const QString& uuidQ)
{
    const std::string uuid = uuidQ.toStdString();
    if (!m_session->hasProject() || uuid.empty()) {
        spdlog::debug("insertKeyframeAtPlayhead: early exit - no project or empty uuid");
        return false;
    }
    if (isLocked(uuidQ)) {
        spdlog::debug("insertKeyframeAtPlayhead: clip is locked uuid={}", uuid);
        return false;
    }
    const KeyframeContext* context = contextOf(uuid);
    const auto base = keyframeBaseOf(*m_session, uuid);
    if (!context || !base) {
        spdlog::warn("insertKeyframeAtPlayhead: uuid not found in any track [{}]", uuid);
        return false;
    }
    const std::int64_t local = localPlayheadUs(uuid);
    if (!insideItem(uuid, local)) {
        spdlog::debug("insertKeyframeAtPlayhead: playhead outside slice uuid={} localUs={}", uuid, local);
        return false;
    }
    spdlog::debug("insertKeyframeAtPlayhead: uuid={} playheadUs={} startUs={} localUs={}", uuid,
        m_session->playheadUs(), m_session->playheadUs() - local, local);
    // Sample the item where it stands: a keyframe inserted into a copy with no match distance.
    KeyframeContext sampled = *context;
    Keyframe* fresh = findOrInsertKeyframeAt(sampled, local, -1, *base);
    if (!fresh)
        return false;
    Keyframe k = *fresh;
    k.timeOffsetUs = local;
    setInterpolation(k, 0, {});

    KeyframeContext after = *context;
    const std::int64_t tol = toleranceUs();
    auto& list = after.keyframeArray;
    list.erase(std::remove_if(list.begin(), list.end(),
                   [&](const Keyframe& e) { return e.timeOffsetUs >= 0 && std::llabs(e.timeOffsetUs - local) <= tol; }),
        list.end());
    list.push_back(k);
    sortByTime(list);
    resetFirstKeyframeCurve(list);
    spdlog::debug("insertKeyframeAtPlayhead: uuid={} localUs={}", uuid, local);
    return m_session->effectsController()->pushKeyframeCommand(uuid, *context, after, "Insert Keyframe", false, 0);
}

bool KeyframeController::deleteKeyframeAtPlayhead(const QString& uuidQ)
{
    const std::string uuid = uuidQ.toStdString();
    if (!m_session->hasProject() || uuid.empty() || isLocked(uuidQ))
        return false;
    const KeyframeContext* context = contextOf(uuid);
    if (!context || context->keyframeArray.empty())
        return false;
    const std::int64_t local = localPlayheadUs(uuid);
    if (!insideItem(uuid, local))
        return false;
    KeyframeContext after = *context;
    auto& list = after.keyframeArray;
    const std::int64_t tol = toleranceUs();
    const std::size_t before = list.size();
    list.erase(std::remove_if(list.begin(), list.end(),
                   [&](const Keyframe& e) { return e.timeOffsetUs >= 0 && std::llabs(e.timeOffsetUs - local) <= tol; }),
        list.end());
    if (list.size() == before) {
        spdlog::debug("deleteKeyframeAtPlayhead: no keyframe within tolerance at localUs={}", local);
        return false;
    }
    resetFirstKeyframeCurve(list);
    spdlog::debug("deleteKeyframeAtPlayhead: uuid={} localUs={}", uuid, local);
    return m_session->effectsController()->pushKeyframeCommand(uuid, *context, after, "Delete Keyframe", false, 0);
}

// ---- Curve of a keyframe ----

bool KeyframeController::setKeyframeInterpolateType(const QString& uuidQ, int keyframeIndex, int interpolateTypeRaw)
{
    const std::string uuid = uuidQ.toStdString();
    if (!m_session->hasProject() || uuid.empty() || isLocked(uuidQ))
        return false;
    const KeyframeContext* context = contextOf(uuid);
    if (!context || context->keyframeArray.empty())
        return false;
    KeyframeContext after = *context;
    auto& list = after.keyframeArray;
    const std::size_t d = firstPlaced(list);
    std::optional<std::size_t> target;
    if (keyframeIndex >= 0) {
        if (static_cast<std::size_t>(keyframeIndex) > d && static_cast<std::size_t>(keyframeIndex) < list.size())
            target = static_cast<std::size_t>(keyframeIndex);
    } else {
        target = curveKeyframeAt(uuid, false);
    }
    if (!target) {
        spdlog::debug("setKeyframeInterpolateType: cannot change first keyframe curve");
        return false;
    }
    Keyframe& k = list[*target];
    const std::string curve = interpolateTypeRaw == easing_code::Custom ? k.curvePoints : std::string {};
    if (!setInterpolation(k, interpolateTypeRaw, curve))
        return true;
    resetFirstKeyframeCurve(list);
    return m_session->effectsController()->pushKeyframeCommand(uuid, *context, after, "Set Keyframe Curve", false, 0);
}

// ---- Drag ----

std::optional<std::int64_t> KeyframeController::clampedDragTimeUs(
    const std::string& uuid, int index, double candidateMs) const
{
    const KeyframeContext* context = contextOf(uuid);
    if (!context || index < 0)
        return std::nullopt;
    const auto& list = context->keyframeArray;
    const auto i = static_cast<std::size_t>(index);
    const PageState& page = m_session->project()->currentState();
    const std::int64_t duration = itemEndUsByUuid(page, uuid) - itemStartUsByUuid(page, uuid);
    if (i >= list.size() || duration <= 0)
        return std::nullopt;
    const std::int64_t tol = toleranceUs();
    const std::int64_t lo = i == 0 ? 0 : list[i - 1].timeOffsetUs + tol;
    const std::int64_t hi = i + 1 < list.size() ? list[i + 1].timeOffsetUs - tol : duration;
    if (hi < lo)
        return std::nullopt;
    return std::clamp(msToUs(candidateMs), lo, hi);
}

bool KeyframeController::beginKeyframeDrag(const QString& uuidQ, double startTimeMs)
{
    m_dragUuid.clear();
    m_dragKeyframeIndex = -1;
    const std::string uuid = uuidQ.toStdString();
    if (!m_session->hasProject() || uuid.empty() || isLocked(uuidQ) || !std::isfinite(startTimeMs))
        return false;
    const KeyframeContext* context = contextOf(uuid);
    if (!context || context->keyframeArray.empty())
        return false;
    const std::size_t hit = nearestKeyframeIndex(context->keyframeArray, msToUs(startTimeMs), toleranceUs());
    if (hit >= context->keyframeArray.size())
        return false;
    m_dragUuid = uuid;
    m_dragKeyframeIndex = static_cast<int>(hit);
    return true;
}

double KeyframeController::previewKeyframeDragTimeMs(const QString& uuidQ, double candidateTimeMs) const
{
    const std::string uuid = uuidQ.toStdString();
    if (m_dragKeyframeIndex < 0 || uuid != m_dragUuid || !m_session->hasProject() || !std::isfinite(candidateTimeMs))
        return candidateTimeMs;
    const auto t = clampedDragTimeUs(uuid, m_dragKeyframeIndex, candidateTimeMs);
    return t ? static_cast<double>(*t) / 1000.0 : candidateTimeMs;
}

bool KeyframeController::endKeyframeDrag(const QString& uuidQ, double finalTimeMs)
{
    const std::string uuid = uuidQ.toStdString();
    if (m_dragKeyframeIndex < 0 || uuid != m_dragUuid)
        return false;
    const int index = m_dragKeyframeIndex;
    m_dragUuid.clear();
    m_dragKeyframeIndex = -1;
    if (!m_session->hasProject() || isLocked(uuidQ) || !std::isfinite(finalTimeMs))
        return false;
    const KeyframeContext* context = contextOf(uuid);
    const auto t = clampedDragTimeUs(uuid, index, finalTimeMs);
    if (!context || !t)
        return false;
    if (context->keyframeArray[static_cast<std::size_t>(index)].timeOffsetUs == *t)
        return true;
    KeyframeContext after = *context;
    after.keyframeArray[static_cast<std::size_t>(index)].timeOffsetUs = *t;
    resetFirstKeyframeCurve(after.keyframeArray);
    return m_session->effectsController()->pushKeyframeCommand(uuid, *context, after, "Move Keyframe", false, 0);
}

// ---- Curve preview ----

void KeyframeController::endPreview()
{
    m_previewUuid.clear();
    m_previewSnapshot.reset();
    m_previewKeyframeIndex = -1;
    m_previewWritten = false;
}

bool KeyframeController::beginKeyframeCurvePreview(const QString& uuidQ)
{
    const std::string uuid = uuidQ.toStdString();
    if (!m_session->hasProject() || uuid.empty() || isLocked(uuidQ))
        return false;
    if (m_previewSnapshot && m_previewUuid != uuidQ) {
        cancelKeyframeCurvePreview(m_previewUuid);
        endPreview(); // an item that vanished has nothing to restore
    }
    const KeyframeContext* context = contextOf(uuid);
    if (!context || context->keyframeArray.size() < 2) {
        spdlog::debug("beginKeyframeCurvePreview: needs two keyframes, uuid={}", uuid);
        return false;
    }
    const auto i = curveKeyframeAt(uuid, false);
    if (!i) {
        spdlog::debug("beginKeyframeCurvePreview: playhead is not on a curve segment, uuid={}", uuid);
        return false;
    }
    m_previewUuid = uuidQ;
    m_previewSnapshot = *context;
    m_previewKeyframeIndex = static_cast<int>(*i);
    m_previewWritten = false;
    return true;
}

bool KeyframeController::previewKeyframeInterpolateType(const QString& uuid, int interpolateTypeRaw)
{
    return previewKeyframeCurve(uuid, interpolateTypeRaw, {});
}

bool KeyframeController::previewKeyframeCurve(
    const QString& uuidQ, int interpolateTypeRaw, const QString& curvePointsJson)
{
    const std::string uuid = uuidQ.toStdString();
    if (!m_session->hasProject() || uuid.empty())
        return false;
    if (isLocked(uuidQ)) {
        spdlog::debug("previewKeyframeCurve: clip is locked uuid={}", uuid);
        return false;
    }
    if (!previewActiveFor(uuidQ) && !beginKeyframeCurvePreview(uuidQ)) {
        spdlog::debug("previewKeyframeCurve: no curve target for uuid={}", uuid);
        return false;
    }
    const KeyframeContext* context = contextOf(uuid);
    if (!context || m_previewKeyframeIndex < 0
        || static_cast<std::size_t>(m_previewKeyframeIndex) >= context->keyframeArray.size()) {
        spdlog::warn("previewKeyframeCurve: target keyframe {} is gone for uuid={}", m_previewKeyframeIndex, uuid);
        return false;
    }
    KeyframeContext copy = *context;
    Keyframe& k = copy.keyframeArray[static_cast<std::size_t>(m_previewKeyframeIndex)];
    const std::int32_t typeBefore = k.interpolateType;
    if (!setInterpolation(k, interpolateTypeRaw, curvePointsJson.toStdString()))
        return true;
    const bool typeChanged = k.interpolateType != typeBefore;
    resetFirstKeyframeCurve(copy.keyframeArray);
    const KeyframeContext previous = *context;
    if (!m_session->effectsController()->applyKeyframeContextWrite(uuidQ, copy, typeChanged ? &previous : nullptr)) {
        spdlog::warn("previewKeyframeCurve: write failed for uuid={}", uuid);
        return false;
    }
    m_previewWritten = true;
    return true;
}

bool KeyframeController::commitKeyframeCurvePreview(const QString& uuidQ)
{
    const std::string uuid = uuidQ.toStdString();
    if (!m_session->hasProject() || uuid.empty())
        return false;
    if (!previewActiveFor(uuidQ))
        return setKeyframeInterpolateType(uuidQ, -1, currentKeyframeInterpolateType(uuidQ));
    const KeyframeContext* context = contextOf(uuid);
    if (!context)
        return false;
    const KeyframeContext snapshot = *m_previewSnapshot;
    const bool written = m_previewWritten;
    const KeyframeContext current = *context;
    endPreview();
    if (!written)
        return true;
    return m_session->effectsController()->pushKeyframeCommand(
        uuid, snapshot, current, "Set Keyframe Curve", false, 0);
}

bool KeyframeController::cancelKeyframeCurvePreview(const QString& uuidQ)
{
    if (!previewActiveFor(uuidQ))
        return true;
    const std::string uuid = uuidQ.toStdString();
    const KeyframeContext* context = contextOf(uuid);
    if (!context)
        return false;
    const KeyframeContext current = *context;
    const KeyframeContext snapshot = *m_previewSnapshot;
    endPreview();
    return m_session->effectsController()->applyKeyframeContextWrite(uuidQ, snapshot, &current);
}

} // namespace kx
