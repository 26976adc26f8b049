#pragma once

// Recognised captions committed to the first subtitle track as one undoable step per call: on
// the machine for one source, or the outcome of a cloud job with its translation and bilingual
// layout; and the "translation is stale" flag of caption items. A child of the session, GUI thread.

#include "project/captions/CaptionRecords.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kx {

class EditorSession;
class MacroCommand;
class TextRasterizer;

inline constexpr std::int32_t kCaptionTitleTypeMain = 80001;
inline constexpr std::int32_t kCaptionTitleTypeOverlay = 80002;
inline constexpr std::int32_t kCaptionTitleTypeAudio = 80003;
inline constexpr double kBilingualPosYNorm = 0.82;
inline constexpr double kDefaultTranslationPointSize = 14.0;

// The session's caption look, given to every caption item before its template.
void applyCaptionLook(SubtitleItem& item);

class SessionCaptions : public QObject {
    Q_OBJECT
public:
    explicit SessionCaptions(EditorSession* session);
    static SessionCaptions* of(EditorSession* session);

    bool commitAutoCaptionSegments(const QList<CaptionSegment>& segments, const std::string& sourceUuid,
        const std::string& sourceMediaIdentifier, bool replaceExisting, const std::string& captionTemplateId);
    bool commitCloudCaptions(const CloudCaptionOutcome& outcome);
    bool setTranslationsStale(const std::vector<std::string>& uuids, bool stale);

    // Bilingual pairs: partner of an item on its track, the task and translation language of an
    // original, the originals of stale translations, and deletion of both lines as one step.
    std::string captionPartnerUuid(const std::string& uuid) const;
    std::optional<std::pair<std::string, std::string>> captionTranslationInfo(const std::string& uuid) const;
    std::vector<SubtitleItem> staleTranslationOriginals() const;
    bool deleteCaptionPair(const QString& clipId);

    // Translations (original uuid, translated text) written into the pairs, and translations of
    // the orphan uuids removed, as one "Sync Translated Captions" step; false when nothing to do.
    bool applyCaptionTranslations(const QList<QPair<QString, QString>>& translations, const QStringList& orphans);
    // The posYNorm at which the item's text box (top-anchored) still fits inside the canvas.
    double bilingualSeamInsideCanvas(const SubtitleItem& item, TextRasterizer& measurer) const;

    int captionTitleTypeForSource(const std::string& sourceUuid) const;
    int subtitleRowForUuid(const std::string& uuid, std::string* trackUuid = nullptr) const;
    std::string ensureCaptionTrack(MacroCommand& macro, bool* created = nullptr);
    void appendRemoveAutoCaptionsOfSource(const std::string& sourceUuid, MacroCommand& macro);

private:
    std::string captionGroupId(const std::string& sourceUuid) const;
    void appendCreateFirstSubtitleTrack(const std::string& trackUuid, MacroCommand& macro);
    void appendRemoveSubtitleCommand(const std::string& trackUuid, const SubtitleItem& item, MacroCommand& macro);
    void appendRetextSubtitleCommand(const std::string& trackUuid, const SubtitleItem& item, const QString& text,
        std::int64_t startUs, std::int64_t endUs, MacroCommand& macro);
    void appendMoveSubtitleYCommand(
        const std::string& trackUuid, const SubtitleItem& item, double newY, MacroCommand& macro);
    // Both lines of every bilingual pair at most at the seam of its translated line.
    void clampBilingualPairSeams(std::vector<SubtitleItem>& items) const;

    EditorSession* m_session = nullptr;
};

} // namespace kx
