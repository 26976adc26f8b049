// Translations written into bilingual caption pairs as one undoable step: partners re-texted,
// missing partners created from the source's first translation, both lines lifted so that the
// translated line stays inside the canvas, orphaned translations removed. Also the seam at which
// a caption's text box still fits above the canvas bottom.

#include "session/SessionCaptions.h"

#include "editor/CommandStack.h"
#include "editor/LambdaCommand.h"
#include "editor/MacroCommand.h"
#include "editor/commands/TimelineStructureCommands.h"
#include "project/composition/LayerBuilder.h"
#include "project/project/Project.h"
#include "project/storage/Uuid.h"
#include "render/text/TextLayerLayout.h"
#include "render/text/TextRasterizer.h"
#include "session/EditorSession.h"
#include "session/SessionTextItems.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace kx {

namespace {

bool arePartners(const SubtitleItem& x, const SubtitleItem& y)
{
    return x.uuid != y.uuid && x.autoCaptionGenerated && y.autoCaptionGenerated && x.sourceUUID == y.sourceUUID
        && !x.captionID.empty() && x.captionID == y.captionID && x.languageSource != y.languageSource;
}

// Rebuilds the preview and announces the changed caption.
void notifyCaptionChanged(EditorSession* s, const QString& pageId, const std::string& uuid, const std::string& track)
{
    s->rebuildCompositionSnapshot();
    emit s->subtitleChanged(pageId, SessionCaptions::of(s)->subtitleRowForUuid(uuid), QString::fromStdString(track));
    emit s->subtitlesChanged();
}

} // namespace

double SessionCaptions::bilingualSeamInsideCanvas(const SubtitleItem& item, TextRasterizer& measurer) const
{
    const QSize canvas = m_session->projectCanvasSize();
    if (item.anchorBox != 0 || canvas.width() <= 0 || canvas.height() <= 0)
        return item.posYNorm;
    const TextLayerStyle style = subtitleStyleFromItem(item);
    const double scale = std::isfinite(item.transform.scale) && item.transform.scale > 0.0 ? item.transform.scale : 1.0;
    const int widthLimit = std::max(1, static_cast<int>(std::lround(canvas.width() * scale)));
    const TextRasterSpec spec = buildTextRasterSpecForPreview(style, widthLimit);
    const std::string& text = item.content.empty() ? item.placeholder : item.content;
    TextLayerBox box;
    // A box taller than the canvas gets the top edge, not a place above the canvas.
    if (layoutTextLayer(measurer, text, spec, spec.fontPx, box, false) && box.height > 0)
        return std::max(0.0, std::min(1.0 - static_cast<double>(box.height) / canvas.height(), item.posYNorm));
    spdlog::warn("bilingualSeamInsideCanvas: cannot measure '{}', position kept", item.uuid);
    return item.posYNorm;
}

void SessionCaptions::clampBilingualPairSeams(std::vector<SubtitleItem>& items) const
{
    TextRasterizer measurer(64);
    std::unordered_map<std::string, double> seams;
    for (const SubtitleItem& item : items)
        if (item.languageSource == 1 && !item.captionID.empty())
            seams[item.captionID] = bilingualSeamInsideCanvas(item, measurer);
    for (SubtitleItem& item : items)
        if (const auto seam = seams.find(item.captionID); seam != seams.end())
            item.posYNorm = std::min(item.posYNorm, seam->second);
}

void SessionCaptions::appendRetextSubtitleCommand(const std::string& trackUuid, const SubtitleItem& item,
    const QString& text, std::int64_t startUs, std::int64_t endUs, MacroCommand& macro)
{
    EditorSession* s = m_session;
    const QString pageId = s->currentPageId();
    const std::string uuid = item.uuid;
    const auto apply
        = [s, pageId, uuid, trackUuid](std::int64_t start, std::int64_t end, const std::string& content, bool stale) {
              if (!s->hasProject())
                  return false;
              Project* p = s->project();
              p->trimSubtitleItem(uuid, start, end);
              p->setSubtitleContent(uuid, content);
              p->setSubtitleTranslationStale(uuid, stale);
              notifyCaptionChanged(s, pageId, uuid, trackUuid);
              return true;
          };
    const std::string newText = text.toStdString();
    const SubtitleItem before = item;
    macro.append(std::make_unique<LambdaCommand>(
        "Sync translated caption", [apply, startUs, endUs, newText] { return apply(startUs, endUs, newText, false); },
        [apply, before] { apply(before.startTimeUs, before.endTimeUs, before.content, before.translationStale); }));
}

void SessionCaptions::appendMoveSubtitleYCommand(
    const std::string& trackUuid, const SubtitleItem& item, double newY, MacroCommand& macro)
{
    EditorSession* s = m_session;
    const QString pageId = s->currentPageId();
    const std::string uuid = item.uuid;
    const double x = item.posXNorm;
    const double oldY = item.posYNorm;
    const auto apply = [s, pageId, uuid, trackUuid, x](double y) {
        if (!s->hasProject())
            return false;
        s->project()->setSubtitlePosition(uuid, x, y);
        notifyCaptionChanged(s, pageId, uuid, trackUuid);
        return true;
    };
    macro.append(std::make_unique<LambdaCommand>(
        "Fit bilingual caption", [apply, newY] { return apply(newY); }, [apply, oldY] { apply(oldY); }));
}

bool SessionCaptions::applyCaptionTranslations(
    const QList<QPair<QString, QString>>& translations, const QStringList& orphans)
{
    if (!m_session->hasProject()) {
        spdlog::error("applyCaptionTranslations: no open project");
        return false;
    }
    auto macro = std::make_unique<MacroCommand>("Sync Translated Captions");
    TextRasterizer measurer(64);
    const PageState& page = m_session->project()->currentState();
    for (const auto& [originalId, text] : translations) {
        const std::string uuid = originalId.toStdString();
        const SubtitleTrack* track = nullptr;
        const SubtitleItem* original = nullptr;
        for (const SubtitleTrack& t : page.subtitleTracks) {
            for (const SubtitleItem& c : t.items)
                if (c.uuid == uuid) {
                    track = &t;
                    original = &c;
                    break;
                }
            if (original)
                break;
        }
        if (!original || original->captionID.empty()) {
            spdlog::warn("applyCaptionTranslations: original '{}' gone or unpaired, skipped", uuid);
            continue;
        }
        const SubtitleItem* partner = nullptr;
        const SubtitleItem* firstTranslation = nullptr;
        for (const SubtitleItem& c : track->items) {
            if (!partner && arePartners(*original, c))
                partner = &c;
            if (!firstTranslation && c.autoCaptionGenerated && c.sourceUUID == original->sourceUUID
                && c.languageSource == 1)
                firstTranslation = &c;
        }
        SubtitleItem candidate;
        if (partner) {
            candidate = *partner;
        } else {
            candidate = firstTranslation ? *firstTranslation : *original;
            if (!firstTranslation)
                candidate.anchorBox = 0;
            candidate.uuid = generateUuidV4();
            candidate.startTimeUs = original->startTimeUs;
            candidate.endTimeUs = original->endTimeUs;
            candidate.captionID = original->captionID;
            candidate.taskID = original->taskID;
            candidate.sourceUUID = original->sourceUUID;
            candidate.sourceMediaIdentifier = original->sourceMediaIdentifier;
            candidate.languageSource = 1;
            candidate.laneIndex = 0;
            candidate.lanePinned = false;
            candidate.keyframeContext = KeyframeContext {};
        }
        candidate.content = text.toStdString();
        const double seam = bilingualSeamInsideCanvas(candidate, measurer);
        const double overflow = std::max(0.0, candidate.posYNorm - seam);
        if (partner) {
            appendRetextSubtitleCommand(
                track->uuid, *partner, text, original->startTimeUs, original->endTimeUs, *macro);
            if (overflow > 0.0) {
                appendMoveSubtitleYCommand(track->uuid, *partner, std::max(0.0, partner->posYNorm - overflow), *macro);
                appendMoveSubtitleYCommand(
                    track->uuid, *original, std::max(0.0, original->posYNorm - overflow), *macro);
            }
        } else {
            candidate.posYNorm = seam;
            macro->append(makeAddSubtitleCommand(m_session, track->uuid, candidate, "applyCaptionTranslations.addFn"));
            if (overflow > 0.0)
                appendMoveSubtitleYCommand(
                    track->uuid, *original, std::max(0.0, original->posYNorm - overflow), *macro);
        }
    }
    for (const QString& orphan : orphans) {
        const std::string uuid = orphan.toStdString();
        bool done = false;
        for (const SubtitleTrack& t : page.subtitleTracks) {
            for (const SubtitleItem& c : t.items)
                if (c.uuid == uuid) {
                    if (c.languageSource == 1)
                        appendRemoveSubtitleCommand(t.uuid, c, *macro);
                    done = true;
                    break;
                }
            if (done)
                break;
        }
    }
    if (macro->isEmpty())
        return false;
    m_session->commandStack()->push(std::move(macro));
    emit m_session->undoStateChanged();
    spdlog::info(
        "applyCaptionTranslations: wrote {} translation(s), removed {} orphan(s)", translations.size(), orphans.size());
    return true;
}

} // namespace kx
