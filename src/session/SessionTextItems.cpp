// Default, styled and title-template text items added as undoable edits, their removal, the
// edit request and the title-template queries.

#include "session/SessionTextItems.h"

#include "editor/CommandStack.h"
#include "editor/commands/TimelineStructureCommands.h"
#include "project/project/Project.h"
#include "project/storage/Uuid.h"
#include "render/titles/TitleTemplateCompositor.h"
#include "render/titles/TitleTemplateRegistry.h"
#include "render/titles/TitleTextRaster.h"
#include "session/ClipEditController.h"
#include "session/EditorSession.h"
#include "session/SessionTracks.h"
#include "utils/Paths.h"

#include <QFile>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <system_error>

namespace kx {

namespace tpl {
double fitScaleForContent(double contentWidth, double contentHeight, double canvasWidth, double canvasHeight)
{
    return initialTitleTemplateScale(contentWidth, contentHeight, canvasWidth, canvasHeight);
}
} // namespace tpl

namespace {
constexpr int kFitCanvasWidth = 1080;
constexpr int kFallbackCanvasWidth = 1920;
constexpr int kFallbackCanvasHeight = 1080;

SubtitleTrack* findSubtitleTrack(PageState& page, const std::string& uuid)
{
    for (SubtitleTrack& t : page.subtitleTracks)
        if (t.uuid == uuid)
            return &t;
    return nullptr;
}

int rowOf(const SubtitleTrack& track, const std::string& uuid)
{
    for (std::size_t i = 0; i < track.items.size(); ++i)
        if (track.items[i].uuid == uuid)
            return static_cast<int>(i);
    return -1;
}
} // namespace

int titleFitCanvasHeight(int canvasWidth, int canvasHeight)
{
    const int w = canvasWidth > 0 ? canvasWidth : kFallbackCanvasWidth;
    const int h = canvasHeight > 0 ? canvasHeight : kFallbackCanvasHeight;
    const double fit = std::round(static_cast<double>(h) * kFitCanvasWidth / std::max(w, 1));
    return std::max(1, static_cast<int>(fit));
}

std::string titleContentFromTemplateJson(const std::string& json)
{
    const nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return {};
    const auto titles = doc.find("titles");
    if (titles == doc.end() || !titles->is_array())
        return {};
    std::string content;
    for (const nlohmann::json& t : *titles) {
        if (!content.empty())
            content += '\n';
        if (t.is_object()) {
            const auto text = t.find("text");
            if (text != t.end() && text->is_string())
                content += text->get<std::string>();
        }
    }
    return content;
}

void ensureTitleTemplateInProject(
    const std::filesystem::path& projectDir, const std::string& md5, const std::filesystem::path& payloadDir)
{
    namespace fs = std::filesystem;
    if (projectDir.empty() || tpl::isBuiltInTitleTemplate(md5))
        return;
    // The md5 names a folder of the project: anything but a plain name could leave it.
    const bool plainName = !md5.empty() && std::all_of(md5.begin(), md5.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-';
    });
    if (!plainName) {
        spdlog::warn("ensureTitleTemplateInProject: copy of md5 '{}' failed: not a plain name", md5);
        return;
    }
    const fs::path dest = projectDir / "TitleTemplate" / fs::path(md5);
    std::error_code ec;
    if (fs::is_directory(dest, ec))
        return;
    const fs::path target = dest / payloadDir.filename();
    fs::create_directories(target, ec);
    if (!ec)
        fs::copy(payloadDir, target, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (!ec) {
        spdlog::info("ensureTitleTemplateInProject: bundled md5 '{}' into project", md5);
        return;
    }
    spdlog::warn("ensureTitleTemplateInProject: copy of md5 '{}' failed: {}", md5, ec.message());
    std::error_code ignored;
    fs::remove_all(dest, ignored);
}

SessionTextItems::SessionTextItems(EditorSession* session)
    : QObject(session)
    , m_session(session)
{
    setObjectName(QStringLiteral("kxSessionTextItems"));
}

SessionTextItems::~SessionTextItems() = default;

SessionTextItems* SessionTextItems::of(EditorSession* session)
{
    if (!session)
        return nullptr;
    auto* found
        = session->findChild<SessionTextItems*>(QStringLiteral("kxSessionTextItems"), Qt::FindDirectChildrenOnly);
    return found ? found : new SessionTextItems(session);
}

std::optional<std::string> SessionTextItems::resolveSubtitleTrackId(const QString& trackUuid) const
{
    if (!m_session->hasProject())
        return std::nullopt;
    const std::string wanted = trackUuid.toStdString();
    const PageState& page = m_session->project()->currentState();
    if (!wanted.empty()) {
        for (const SubtitleTrack& t : page.subtitleTracks)
            if (t.uuid == wanted)
                return wanted;
        spdlog::warn("resolveSubtitleTrackId: track '{}' not found", wanted);
        return std::nullopt;
    }
    if (page.subtitleTracks.empty()) {
        spdlog::error("resolveSubtitleTrackId: subtitleTracks empty (project state should have been seeded on open)");
        return std::nullopt;
    }
    if (page.subtitleTracks.front().uuid.empty()) {
        spdlog::error("resolveSubtitleTrackId: main subtitle track has empty uuid (assignAllTrackUuidsIfEmpty did "
                      "not run)");
        return std::nullopt;
    }
    return page.subtitleTracks.front().uuid;
}

std::int64_t SessionTextItems::textStartUs(std::int64_t wantedUs) const
{
    std::int64_t start = wantedUs >= 0 ? wantedUs : std::max<std::int64_t>(0, m_session->playheadUs());
    const std::int64_t mainEnd = m_session->project()->currentState().mainTrackEndUs();
    const bool exceedAllowed = !m_session->preferences() || m_session->subTrackExtensionEnabled();
    if (!exceedAllowed && mainEnd > 0 && start + kDefaultTextDurationUs > mainEnd)
        start = std::max<std::int64_t>(0, mainEnd - kDefaultTextDurationUs);
    return start;
}

QString SessionTextItems::addDefaultTextItemToTrack(const QString& trackUuid)
{
    if (!m_session->hasProject()) {
        spdlog::error("addDefaultTextItem: no open project");
        return {};
    }
    const auto track = resolveSubtitleTrackId(trackUuid);
    if (!track)
        return {};
    SubtitleItem item;
    item.uuid = generateUuidV4();
    item.startTimeUs = textStartUs(std::max<std::int64_t>(0, m_session->playheadUs()));
    item.endTimeUs = item.startTimeUs + kDefaultTextDurationUs;
    item.content = "Text";
    item.fontFamily = "Inter";
    item.fontStyle = "Regular";
    item.fontPointSize = 24.0;
    if (SubtitleTrack* t = findSubtitleTrack(m_session->project()->currentState(), *track)) {
        item.lanePinned = std::any_of(t->items.begin(), t->items.end(),
            [&](const SubtitleItem& o) { return o.startTimeUs < item.endTimeUs && o.endTimeUs > item.startTimeUs; });
    }
    return insertSubtitleItemCommand(*track, std::move(item));
}

QString SessionTextItems::addStyledTextItemToTrack(
    const QString& trackUuid, const TextStyleSnapshot& style, std::int64_t atUs)
{
    if (!m_session->hasProject()) {
        spdlog::error("addStyledTextItem: no open project");
        return {};
    }
    const auto track = resolveSubtitleTrackId(trackUuid);
    if (!track)
        return {};
    SubtitleItem item;
    item.uuid = generateUuidV4();
    item.startTimeUs = textStartUs(atUs);
    item.endTimeUs = item.startTimeUs + kDefaultTextDurationUs;
    item.content = style.content.toStdString();
    item.placeholder = style.placeholder.toStdString();
    item.fontFamily = style.fontFamily.toStdString();
    item.fontStyle = style.fontStyle.toStdString();
    item.fontPointSize = style.fontPointSize;
    item.fillColor = style.fillColor;
    item.strokeColor = style.strokeColor;
    item.strokeWidth = style.strokeWidth;
    item.borderEnabled = style.borderEnabled;
    item.underline = style.underline;
    item.alignment = style.alignment;
    item.letterSpacing = style.letterSpacing;
    item.backgroundEnabled = style.backgroundEnabled;
    item.backgroundColor = style.backgroundColor;
    item.backgroundRadius = style.backgroundRadius;
    item.backgroundPaddingX = style.backgroundPaddingX;
    item.backgroundPaddingY = style.backgroundPaddingY;
    item.titleType = style.titleType;
    item.posXNorm = style.posXNorm;
    item.posYNorm = style.posYNorm;
    item.gridPosition = style.gridPosition;
    item.anchorPointX01 = style.anchorPointX01;
    item.anchorPointY01 = style.anchorPointY01;
    item.dateIntervalMs = style.dateIntervalMs;
    item.widthBehavior = style.widthBehavior;
    item.widthNorm = style.widthNorm;
    return insertSubtitleItemCommand(*track, std::move(item));
}

QString SessionTextItems::addTitleTemplateItemToTrack(const QString& trackUuid, const QString& md5Q,
    const QString& content, double posXNorm, double posYNorm, std::int64_t atUs)
{
    if (!m_session->hasProject()) {
        spdlog::error("addTitleTemplateItemToTrack: no open project");
        return {};
    }
    if (md5Q.isEmpty()) {
        spdlog::error("addTitleTemplateItemToTrack: empty md5");
        return {};
    }
    const auto track = resolveSubtitleTrackId(trackUuid);
    if (!track)
        return {};
    const std::string md5 = md5Q.toStdString();
    SubtitleItem item;
    item.uuid = generateUuidV4();
    item.startTimeUs = textStartUs(atUs);
    item.endTimeUs = item.startTimeUs + kDefaultTextDurationUs;
    item.content = content.toStdString();
    item.titleTemplateMd5 = md5;
    item.titleType = kTitleTemplateTitleType;

    const std::filesystem::path payload = tpl::payloadDirForMd5(md5);
    if (!payload.empty()) {
        ensureTitleTemplateInProject(m_session->project()->directory(), md5, payload);
        const std::filesystem::path meta = payload / "meta.json";
        QFile file(QString::fromStdString(pathToUtf8(meta)));
        if (file.open(QIODevice::ReadOnly))
            item.titleTemplateJSON = file.readAll().toStdString();
        else
            spdlog::warn("addTitleTemplateItemToTrack: cannot read meta '{}'", pathToUtf8(meta));
    } else {
        spdlog::warn("addTitleTemplateItemToTrack: no payload dir for md5 '{}'", md5);
    }
    if (item.content.empty() && !item.titleTemplateJSON.empty())
        item.content = titleContentFromTemplateJson(item.titleTemplateJSON);
    item.posXNorm = posXNorm;
    item.posYNorm = posYNorm;

    const QSize canvas = m_session->projectCanvasSize();
    const int fitHeight = titleFitCanvasHeight(canvas.width(), canvas.height());
    if (!item.titleTemplateJSON.empty()) {
        tpl::TitleTemplateCompositor compositor(1);
        const tpl::ComposedTitle* composed
            = compositor.compose(md5, kFitCanvasWidth, fitHeight, 0, {}, {}, item.titleTemplateJSON);
        if (composed && composed->contentWidth > 0 && composed->contentHeight > 0) {
            item.transform.scale
                = tpl::fitScaleForContent(composed->contentWidth, composed->contentHeight, kFitCanvasWidth, fitHeight);
            spdlog::debug("addTitleTemplateItemToTrack: md5 '{}' content {}x{} on {}x{} -> scale {:.3f}", md5,
                composed->contentWidth, composed->contentHeight, kFitCanvasWidth, fitHeight, item.transform.scale);
        }
    }
    return insertSubtitleItemCommand(*track, std::move(item));
}

std::unique_ptr<AddSubtitleCommand> makeAddSubtitleCommand(
    EditorSession* s, const std::string& trackUuid, const SubtitleItem& item, const char* refusedLogTag)
{
    const QString pageId = QString::fromStdString(s->project()->currentPageId());
    const QString trackQ = QString::fromStdString(trackUuid);
    const std::string uuid = item.uuid;
    const std::string tag = refusedLogTag;
    auto addFn = [s, trackUuid, item, pageId, trackQ, tag]() {
        if (!s->hasProject())
            return false;
        if (!s->project()->addSubtitleItemToTrack(trackUuid, item)) {
            spdlog::error("{}: addSubtitleItemToTrack failed (track='{}')", tag, trackUuid);
            return false;
        }
        if (SubtitleTrack* t = findSubtitleTrack(s->project()->currentState(), trackUuid)) {
            const int row = static_cast<int>(t->items.size()) - 1;
            if (row >= 0) {
                s->upsertUuidLocation(
                    item.uuid, EditorSession::ItemLocation::Subtitle, trackUuid, static_cast<std::size_t>(row));
                emit s->subtitleInserted(pageId, row, trackQ);
            }
        }
        emit s->subtitlesChanged();
        emit s->projectDurationMsChanged();
        return true;
    };
    auto removeFn = [s, uuid, pageId, trackQ, trackUuid]() {
        if (!s->hasProject())
            return false;
        int row = -1;
        if (SubtitleTrack* t = findSubtitleTrack(s->project()->currentState(), trackUuid))
            row = rowOf(*t, uuid);
        s->project()->removeSubtitleItem(uuid);
        if (row >= 0)
            emit s->subtitleRemoved(pageId, row, trackQ);
        emit s->subtitlesChanged();
        emit s->projectDurationMsChanged();
        return true;
    };
    return std::make_unique<AddSubtitleCommand>(uuid, std::move(addFn), std::move(removeFn));
}

QString SessionTextItems::insertSubtitleItemCommand(const std::string& trackUuid, SubtitleItem item)
{
    EditorSession* s = m_session;
    const std::int64_t startUs = item.startTimeUs;
    const std::int64_t lengthUs = item.endTimeUs - item.startTimeUs;
    const QString uuidQ = QString::fromStdString(item.uuid);
    s->commandStack()->push(makeAddSubtitleCommand(s, trackUuid, item, "insertSubtitleItemCommand.addFn"));
    s->emitUndoStateChanged();
    s->selectInsertedClip(uuidQ, startUs, lengthUs);
    return uuidQ;
}

void SessionTextItems::removeSubtitleItem(const QString& id)
{
    if (!m_session->hasProject())
        return;
    const std::string uuid = id.toStdString();
    PageState& page = m_session->project()->currentState();
    for (const SubtitleTrack& t : page.subtitleTracks) {
        const int row = rowOf(t, uuid);
        if (row < 0)
            continue;
        const QString trackQ = QString::fromStdString(t.uuid);
        m_session->project()->removeSubtitleItem(uuid);
        emit m_session->subtitleRemoved(m_session->currentPageId(), row, trackQ);
        emit m_session->subtitlesChanged();
        emit m_session->projectDurationMsChanged();
        return;
    }
}

void SessionTextItems::requestEditText(const QString& uuid)
{
    if (uuid.isEmpty())
        return;
    if (m_session->clipEditController() && m_session->clipEditController()->isSubtitleTextLocked(uuid)) {
        spdlog::debug("requestEditText: suppressed, uuid={} is text-locked", uuid.toStdString());
        return;
    }
    spdlog::info("EditorSession::requestEditText: uuid={}", uuid.toStdString());
    emit m_session->editTextRequested(uuid);
}

QString SessionTextItems::subtitleTitleTemplateId(const QString& uuid) const
{
    if (!m_session->hasProject() || uuid.isEmpty())
        return {};
    const SubtitleItem* item = m_session->findSubtitleItem(uuid.toStdString());
    return item ? QString::fromStdString(item->titleTemplateMd5) : QString();
}

QStringList SessionTextItems::subtitleTitleTemplateTexts(const QString& uuid) const
{
    QStringList out;
    if (!m_session->hasProject() || uuid.isEmpty())
        return out;
    if (const SubtitleItem* item = m_session->findSubtitleItem(uuid.toStdString()))
        for (const std::string& t : item->titleTemplateTexts)
            out << QString::fromStdString(t);
    return out;
}

} // namespace kx
