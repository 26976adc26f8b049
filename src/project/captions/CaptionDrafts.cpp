// Caption item drafts of a cloud outcome, and the clip-timing snapshot of a caption task.

#include "project/captions/CaptionRecords.h"

#include "project/storage/Uuid.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace kx {

std::vector<CaptionItemDraft> buildCaptionItemDrafts(const CloudCaptionOutcome& outcome)
{
    std::vector<CaptionItemDraft> drafts;
    int dropped = 0;
    for (const CloudSegment& seg : outcome.segments) {
        const QString text = seg.text.trimmed();
        const QString translated = seg.translated.trimmed();
        const bool wantsSource = outcome.layout != kCaptionTranslationOnly;
        const bool wantsTranslation = outcome.layout != kCaptionSourceOnly;
        const bool blank = (!wantsSource || text.isEmpty()) && (!wantsTranslation || translated.isEmpty());
        if (blank || !std::isfinite(seg.start) || !std::isfinite(seg.end)) {
            ++dropped;
            continue;
        }
        const std::int64_t relStart = std::max<std::int64_t>(0, std::llround(seg.start * 1e6));
        std::int64_t relEnd = std::llround(seg.end * 1e6);
        if (outcome.durationUs > 0)
            relEnd = std::min(relEnd, outcome.durationUs);
        if (relStart >= relEnd) {
            ++dropped;
            continue;
        }
        const std::string captionID = generateUuidV4();
        CaptionItemDraft base;
        base.startUs = outcome.timelineOffsetUs + relStart;
        base.endUs = outcome.timelineOffsetUs + relEnd;
        base.captionID = captionID;
        if (wantsSource && !text.isEmpty()) {
            CaptionItemDraft d = base;
            d.text = text.toStdString();
            d.languageCode = outcome.recognisedLanguage;
            // A segment's own words, else the outcome's words that fall into it.
            for (const CloudWord& w : seg.words.empty() ? outcome.words : seg.words) {
                const double mid = (w.start + w.end) / 2.0;
                if (!std::isfinite(mid) || mid * 1e6 < relStart || mid * 1e6 >= relEnd)
                    continue;
                const std::int64_t ws
                    = w.sourceStartUs >= 0 ? w.sourceStartUs : outcome.sourceBeginUs + std::llround(w.start * 1e6);
                const std::int64_t we
                    = w.sourceEndUs >= 0 ? w.sourceEndUs : outcome.sourceBeginUs + std::llround(w.end * 1e6);
                d.words.push_back({ w.text.toStdString(), ws, we, w.fillerKind });
            }
            drafts.push_back(std::move(d));
        }
        if (wantsTranslation && !translated.isEmpty()) {
            CaptionItemDraft d = base;
            d.text = translated.toStdString();
            d.languageCode = outcome.translationLanguage;
            d.languageSource = 1;
            d.secondLine = outcome.layout == kCaptionBilingual ? 1 : 0;
            drafts.push_back(std::move(d));
        }
    }
    if (dropped > 0)
        spdlog::warn("buildCaptionItemDrafts: dropped {} of {} segment(s) (blank text or outside clip)", dropped,
            outcome.segments.size());
    std::stable_sort(drafts.begin(), drafts.end(), [](const CaptionItemDraft& a, const CaptionItemDraft& b) {
        return a.startUs != b.startUs ? a.startUs < b.startUs : a.secondLine < b.secondLine;
    });
    return drafts;
}

AiCutSourceSnapshot aiCutSourceSnapshotOf(const VideoSlice& slice)
{
    AiCutSourceSnapshot s;
    s.sourceBeginUs = slice.beginUs;
    s.sourceLengthUs = slice.sourceEndUs() - slice.beginUs;
    s.timelineDurationUs = slice.displayDurationUs;
    s.speed = slice.mSpeed;
    s.hasSpeedPoints = !slice.speedPoints.empty();
    s.isReverse = slice.isReverse;
    return s;
}

AiCutSourceSnapshot aiCutSourceSnapshotOf(const MusicItem& item)
{
    AiCutSourceSnapshot s;
    const double speed = item.speed > 0.0 ? item.speed : 1.0;
    s.sourceBeginUs = item.beginUs;
    s.sourceLengthUs = std::llround(static_cast<double>(item.sliceDurationUs) * speed);
    s.timelineDurationUs = item.sliceDurationUs;
    s.speed = item.speed;
    return s;
}

} // namespace kx
