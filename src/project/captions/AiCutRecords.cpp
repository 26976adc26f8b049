// Cut candidates of a recognised clip, the per-clip numbering of review ids, and the caption
// outcome of a pending clip.

#include "project/captions/AiCutRecords.h"

#include <algorithm>

namespace kx {

int captionLayoutMode(const CloudCaptionOptions& options)
{
    if (options.targetLanguage.isEmpty())
        return kCaptionSourceOnly;
    return options.isBilingual() ? kCaptionBilingual : kCaptionTranslationOnly;
}

QList<AiCutCandidate> buildAiCutCandidates(const QList<CloudWord>& words, double clipDurationSec)
{
    QList<AiCutCandidate> out;
    for (const CloudWord& w : words) {
        if (w.fillerKind == 0)
            continue;
        AiCutCandidate c;
        c.id = QStringLiteral("word_%1").arg(w.id);
        c.kind = w.fillerKind == 2 ? AiCutCandidate::Repeat : AiCutCandidate::Filler;
        c.start = w.start;
        c.end = w.end;
        c.text = w.text;
        c.wordIndex = w.id;
        out.push_back(c);
    }
    if (!words.isEmpty()) {
        int counter = 0;
        const auto silence = [&](double a, double b, int afterWord, bool between) {
            if ((b - a) + 0.000000001 < kMinSilenceSec)
                return;
            AiCutCandidate c;
            c.id = QStringLiteral("silent_%1").arg(counter++);
            c.kind = AiCutCandidate::Silence;
            c.start = a;
            c.end = b;
            c.text = QString::number(b - a, 'f', 2);
            c.afterWordIndex = afterWord;
            c.betweenWords = between;
            out.push_back(c);
        };
        silence(0.0, words.front().start, -1, false);
        for (qsizetype i = 0; i + 1 < words.size(); ++i)
            silence(words[i].end, words[i + 1].start, words[i].id, true);
        if (clipDurationSec > 0.0)
            silence(words.back().end, clipDurationSec, words.back().id, false);
    }
    std::stable_sort(
        out.begin(), out.end(), [](const AiCutCandidate& a, const AiCutCandidate& b) { return a.start < b.start; });
    return out;
}

QSet<QString> localCandidateIds(const QSet<QString>& globalIds, int clipIndex)
{
    QSet<QString> out;
    for (const QString& id : globalIds)
        for (const QString prefix : { QStringLiteral("word_"), QStringLiteral("silent_") }) {
            if (!id.startsWith(prefix))
                continue;
            bool ok = false;
            const qlonglong n = id.mid(prefix.size()).toLongLong(&ok);
            if (ok && n >= 0 && n / kClipIdStride == clipIndex)
                out.insert(prefix + QString::number(n % kClipIdStride));
            break;
        }
    return out;
}

CloudCaptionOutcome aiCutCaptionOutcome(const PendingAiCutClip& clip, const QList<CloudSegment>& segments)
{
    CloudCaptionOutcome o;
    o.segments = segments;
    o.timelineOffsetUs = clip.timelineStartUs;
    o.durationUs = clip.durationUs;
    o.sourceBeginUs = clip.sourceBeginUs;
    o.layout = captionLayoutMode(clip.options);
    o.sourceUuid = clip.clipUuid.toStdString();
    o.sourceMediaIdentifier = clip.sourceIdentifier;
    o.taskId = clip.taskId.toStdString();
    if (!clip.detectedLanguage.isEmpty())
        o.recognisedLanguage = clip.detectedLanguage.toStdString();
    else if (clip.options.language != QLatin1String("auto"))
        o.recognisedLanguage = clip.options.language.toStdString();
    o.translationLanguage = clip.options.targetLanguage.toStdString();
    o.replaceExisting = clip.removeExistingCaptions;
    o.captionTemplateId = clip.templateId;
    return o;
}

} // namespace kx
