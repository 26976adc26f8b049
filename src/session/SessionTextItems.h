#pragma once

// Text items of the editing session: default, styled and title-template texts added to a subtitle
// track as undoable edits, direct removal, the edit request and the title-template queries; and
// SRT files imported into a subtitle track, at once or parsed off the GUI thread and inserted in
// small batches inside one undo macro that a cancel unwinds. A child of the session, GUI thread.

#include "project/model/SubtitleItem.h"
#include "session/TextStyleSnapshot.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kx {

class AddSubtitleCommand;
class EditorSession;
class SrtImportJob;

inline constexpr std::int64_t kDefaultTextDurationUs = 3'000'000;
inline constexpr std::int32_t kTitleTemplateTitleType = 99999;
inline constexpr std::int32_t kSrtImportTitleType = 81001;
inline constexpr int kSrtImportBatchSize = 8;

namespace tpl {
// The largest scale that fits a content of this size into 80% of the canvas, never above 1; 1
// when any side is not positive.
double fitScaleForContent(double contentWidth, double contentHeight, double canvasWidth, double canvasHeight);
} // namespace tpl

// The height of the 1080-wide canvas a title template is fitted on, for a page canvas (sides of
// 0 or less fall back to 1920 x 1080).
int titleFitCanvasHeight(int canvasWidth, int canvasHeight);

// The content of a template item made from its meta.json: the "text" of every element of
// "titles", joined by newlines; empty for malformed JSON.
std::string titleContentFromTemplateJson(const std::string& json);

// Copies a downloaded template's payload folder into <projectDir>/TitleTemplate/<md5>/<name>
// unless the project already holds it or the template is built in. A failed copy is removed.
void ensureTitleTemplateInProject(
    const std::filesystem::path& projectDir, const std::string& md5, const std::filesystem::path& payloadDir);

// The undoable add of one text item to a track: the add closure puts it into the lowest free
// lane and indexes it, the remove closure takes it out; both announce the change. `refusedLogTag`
// starts the error logged when the project refuses the add.
std::unique_ptr<AddSubtitleCommand> makeAddSubtitleCommand(
    EditorSession* session, const std::string& trackUuid, const SubtitleItem& item, const char* refusedLogTag);

// Gives an imported cue the session's caption look.
void applySrtCueLook(SubtitleItem& cue, const std::string& importId);

class SessionTextItems : public QObject {
    Q_OBJECT
public:
    // One asynchronous SRT import between parse and finish.
    struct SrtImportBatch {
        std::string trackUuid;
        bool cancelled = false;
        std::int64_t anchorUs = 0;
        std::string importId;
        bool macroOpened = false;
        bool rebuildsHeld = false; // the session's composition rebuilds wait for the import
    };

    explicit SessionTextItems(EditorSession* session);
    ~SessionTextItems() override;

    // The companion of a session, created on first use.
    static SessionTextItems* of(EditorSession* session);

    QString addDefaultTextItemToTrack(const QString& trackUuid);
    QString addStyledTextItemToTrack(const QString& trackUuid, const TextStyleSnapshot& style, std::int64_t atUs);
    QString addTitleTemplateItemToTrack(const QString& trackUuid, const QString& md5, const QString& content,
        double posXNorm, double posYNorm, std::int64_t atUs);
    std::optional<std::string> resolveSubtitleTrackId(const QString& trackUuid) const;
    void removeSubtitleItem(const QString& id);
    void requestEditText(const QString& uuid);
    QString subtitleTitleTemplateId(const QString& uuid) const;
    QStringList subtitleTitleTemplateTexts(const QString& uuid) const;

    int importSrtFileToTrack(const QString& filePath, const QString& trackUuid);
    QString importSrtFileToTrackAsync(const QString& filePath, const QString& trackUuid, int anchorMs);
    void cancelSrtImportJob(const QString& jobKey);
    bool addSrtCueToTrack(const std::string& trackUuid, SubtitleItem cue, const std::string& importId);
    bool hasSrtImportJob(const QString& jobKey) const { return m_srtBatches.count(jobKey) != 0; }

private:
    using CueList = std::shared_ptr<std::vector<SubtitleItem>>;

    std::int64_t textStartUs(std::int64_t wantedUs) const;
    QString insertSubtitleItemCommand(const std::string& trackUuid, SubtitleItem item);
    void onSrtParsed(
        const QString& jobKey, SrtImportJob* job, bool ok, const std::vector<SubtitleItem>& cues, std::size_t warnings);
    void runSrtImportBatch(const QString& jobKey, CueList cues, int startIndex, SrtImportJob* job);
    void finishSrtImportJob(const QString& jobKey, SrtImportJob* job, bool ok);
    void unwindCancelledImport(const QString& jobKey, SrtImportBatch& batch);

    EditorSession* m_session = nullptr;
    std::map<QString, SrtImportJob*> m_srtJobs;
    std::map<QString, SrtImportBatch> m_srtBatches;
};

} // namespace kx
