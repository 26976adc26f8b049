#include "session/ClipSplitPieces.h"

#include "project/catalog/SpeedCurveMap.h"
#include "project/catalog/SpeedCurves.h"
#include "project/keyframes/KeyframeDivision.h"
#include "project/keyframes/SliceKeyframeState.h"

#include <algorithm>
#include <cmath>

namespace kx {
namespace {

std::int64_t sourceLengthOf(const VideoSlice& s)
{
    return s.beginUs < s.endUs ? s.endUs - s.beginUs : std::max<std::int64_t>(0, s.mediaInfo.durationUs - s.beginUs);
}

bool keepsSourceRange(const VideoSlice& s)
{
    const std::int32_t type = s.mediaInfo.type;
    return type == media_type::Photo || type == 4001 || type == 4002;
}

void divideSpeedCurve(
    const VideoSlice& item, std::int64_t s, std::int64_t sourceLength, VideoSlice& left, VideoSlice& right)
{
    const double l = sourceLength > 0 ? static_cast<double>(s) / static_cast<double>(sourceLength) : 0.5;
    const double yCut = curveValueForSpeed(speedAtProgress(item.speedPoints, l));
    std::vector<SpeedPoint> lp;
    for (const SpeedPoint& p : item.speedPoints) {
        if (!(p.x < l))
            break;
        lp.push_back({ l <= 1e-9 ? 0.0 : p.x / l, p.y });
    }
    lp.push_back({ 1.0, yCut });
    if (lp.size() < 2)
        lp.insert(lp.begin(), SpeedPoint { 0.0, yCut });
    std::vector<SpeedPoint> rp { { 0.0, yCut } };
    for (const SpeedPoint& p : item.speedPoints) {
        if (p.x > l)
            rp.push_back({ 1.0 - l <= 1e-9 ? 1.0 : (p.x - l) / (1.0 - l), p.y });
    }
    if (rp.size() < 2)
        rp.push_back({ 1.0, yCut });
    left.speedPoints = std::move(lp);
    right.speedPoints = std::move(rp);
    left.curveSpeedPresetType = 1;
    right.curveSpeedPresetType = 1;
}

void retimeReverse(VideoSlice& piece)
{
    if (!piece.reverseInfo.isValid())
        return;
    const std::int64_t lp = sourceLengthOf(piece);
    const std::int64_t r = piece.reverseInfo.mediaInfo.durationUs > 0 ? piece.reverseInfo.mediaInfo.durationUs
                                                                      : piece.mediaInfo.durationUs;
    piece.reverseInfo.startUs = std::max<std::int64_t>(0, r - lp - piece.beginUs);
    piece.reverseInfo.durationUs = lp;
}

void retimeEffects(const VideoSlice& item, VideoSlice& piece, std::int64_t offsetUs, std::int64_t lengthUs)
{
    if (!item.fxParametersArray.empty()) {
        const FxParameters& fx = item.fxParametersArray.front();
        if (const auto window = clipEffectWindow(fx.localStart, fx.length, offsetUs, lengthUs)) {
            piece.fxParametersArray.front().localStart = window->first;
            piece.fxParametersArray.front().length = window->second;
        } else {
            piece.fxParametersArray.clear();
        }
    }
    if (item.aiEffectInfo && item.aiEffectInfo->length > 0) {
        if (const auto window
            = clipEffectWindow(item.aiEffectInfo->localStart, item.aiEffectInfo->length, offsetUs, lengthUs)) {
            piece.aiEffectInfo->localStart = window->first;
            piece.aiEffectInfo->length = window->second;
        } else {
            piece.aiEffectInfo.reset();
        }
    }
}

template <typename Item>
void divideKeyframes(
    const Item& item, std::int64_t c, Item& left, Item& right, std::int32_t boundaryType, const Keyframe& base)
{
    const auto& list = item.keyframeContext.keyframeArray;
    auto division = splitKeyframeArray(
        list, c, [&](std::int64_t at) { return interpolatedKeyframeAt(list, at, base); }, boundaryType);
    left.keyframeContext.keyframeArray = std::move(division.left);
    right.keyframeContext.keyframeArray = std::move(division.right);
}

} // namespace

std::optional<std::pair<double, double>> clipEffectWindow(
    double localStart, double length, std::int64_t offsetUs, std::int64_t lengthUs)
{
    double start = localStart - static_cast<double>(offsetUs) / 1e6;
    const double end = std::min(static_cast<double>(lengthUs) / 1e6, start + length);
    start = std::max(start, 0.0);
    if (end - start < 0.2)
        return std::nullopt;
    const double startMs = std::round(start * 1000.0);
    const double endMs = std::round(end * 1000.0);
    return std::make_pair(startMs / 1000.0, (endMs - startMs) / 1000.0);
}

SplitPieces<VideoSlice> splitSlicePieces(
    const VideoSlice& item, std::int64_t t, const std::string& leftUuid, const std::string& rightUuid)
{
    SplitPieces<VideoSlice> out { item, item };
    VideoSlice& left = out.left;
    VideoSlice& right = out.right;
    const std::int64_t c = t - item.startTimeUs;
    left.uuid = leftUuid;
    right.uuid = rightUuid;
    left.displayDurationUs = c;
    right.startTimeUs = t;
    right.displayDurationUs = item.displayDurationUs - c;

    const std::int64_t sourceLength = sourceLengthOf(item);
    std::int64_t s = 0;
    if (item.speedPoints.empty())
        s = static_cast<std::int64_t>(static_cast<double>(c) * item.effectiveSpeed());
    else
        s = SpeedCurveMap::build(item.speedPoints, sourceLength).sourceOffsetAt(c);

    if (!keepsSourceRange(item)) {
        const bool open = item.endUs <= item.beginUs;
        if (!item.isReverse) {
            left.endUs = item.beginUs + s;
            right.beginUs = item.beginUs + s;
            right.endUs = open ? 0 : item.endUs;
        } else {
            const std::int64_t p = std::max(item.beginUs + sourceLength - s, item.beginUs);
            left.beginUs = p;
            left.endUs = open ? 0 : item.endUs;
            right.beginUs = item.beginUs;
            right.endUs = p;
        }
    }
    if (!item.speedPoints.empty())
        divideSpeedCurve(item, s, sourceLength, left, right);
    retimeReverse(left);
    retimeReverse(right);
    retimeEffects(item, left, 0, c);
    retimeEffects(item, right, c, right.displayDurationUs);

    // The boundary keyframes hold the slice's whole state at the cut (border, blur, mask and filter
    // included), evaluated as preview and export evaluate it.
    const auto& list = item.keyframeContext.keyframeArray;
    auto division = splitKeyframeArray(
        list, c, [&](std::int64_t at) { return sliceKeyframeStateAt(list, at, item); }, keyframe_kind::Visual);
    left.keyframeContext.keyframeArray = std::move(division.left);
    right.keyframeContext.keyframeArray = std::move(division.right);
    left.fadeOutIntervalUs = 0;
    right.fadeInIntervalUs = 0;
    return out;
}

SplitPieces<MusicItem> splitMusicPieces(
    const MusicItem& item, std::int64_t t, const std::string& leftUuid, const std::string& rightUuid)
{
    SplitPieces<MusicItem> out { item, item };
    const std::int64_t c = t - item.startTimeUs;
    out.left.uuid = leftUuid;
    out.right.uuid = rightUuid;
    out.left.sliceDurationUs = c;
    out.right.startTimeUs = t;
    out.right.beginUs = item.beginUs + c;
    out.right.sliceDurationUs = item.sliceDurationUs - c;
    out.left.lanePinned = true;
    out.right.lanePinned = true;
    // The boundary state is that of a default slice carrying the item's volume.
    VideoSlice carrier;
    carrier.volume = item.volume;
    carrier.opacity = 1.0;
    const auto& list = item.keyframeContext.keyframeArray;
    auto division = splitKeyframeArray(
        list, c, [&](std::int64_t at) { return sliceKeyframeStateAt(list, at, carrier); }, keyframe_kind::Visual);
    out.left.keyframeContext.keyframeArray = std::move(division.left);
    out.right.keyframeContext.keyframeArray = std::move(division.right);
    for (MusicItem* piece : { &out.left, &out.right })
        for (Keyframe& k : piece->keyframeContext.keyframeArray)
            k.type = 4;
    return out;
}

// With the text cut at byte `cut`: the words found in the text (in order) whose match ends at or
// before the cut go left, the others right; a word cut by the cursor goes right, a word not found
// in the text goes with the word before it.
static void divideWordTimings(const SubtitleItem& item, std::size_t cut, SubtitleItem& left, SubtitleItem& right)
{
    left.wordTimings.clear();
    right.wordTimings.clear();
    std::size_t pos = 0;
    for (const WordTiming& w : item.wordTimings) {
        const std::size_t found = w.text.empty() ? std::string::npos : item.content.find(w.text, pos);
        if (found != std::string::npos)
            pos = found + w.text.size();
        (pos <= cut ? left : right).wordTimings.push_back(w);
    }
}

SplitPieces<SubtitleItem> splitSubtitlePieces(const SubtitleItem& item, std::int64_t t, const std::string& leftUuid,
    const std::string& rightUuid, const std::string& rightCaptionId, std::optional<std::string> leftText,
    std::optional<std::string> rightText)
{
    SplitPieces<SubtitleItem> out { item, item };
    SubtitleItem& left = out.left;
    SubtitleItem& right = out.right;
    left.uuid = leftUuid;
    right.uuid = rightUuid;
    left.endTimeUs = t;
    right.startTimeUs = t;
    if (leftText && rightText && !item.wordTimings.empty())
        divideWordTimings(item, leftText->size(), left, right);
    if (leftText)
        left.content = *leftText;
    if (rightText)
        right.content = *rightText;
    if (!item.captionID.empty())
        right.captionID = rightCaptionId;
    if (right.ttsInfo && t != item.startTimeUs)
        right.ttsInfo->start -= static_cast<double>(t - item.startTimeUs) / 1e6;
    left.lanePinned = true;
    right.lanePinned = true;
    divideKeyframes(item, t - item.startTimeUs, left, right, 1, Keyframe {});
    return out;
}

} // namespace kx
