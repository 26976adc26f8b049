#include "ui/timeline/models/SubtitleListModel.h"

#include "project/helpers/DateTitles.h"
#include "project/project/Project.h"
#include "render/titles/TitleTemplateRegistry.h"
#include "session/EditorSession.h"
#include "session/SubLanePacking.h"
#include "utils/i18n/I18nManager.h"

#include <QDateTime>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <unordered_map>

namespace kx {

namespace {

QString oneLine(const std::string& text)
{
    QString out = QString::fromStdString(text);
    out.remove(QLatin1Char('\r'));
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return out;
}

QList<int> allRoles()
{
    QList<int> roles;
    for (int r = SubtitleListModel::IdRole; r <= SubtitleListModel::PairedStaleRole; ++r)
        roles.push_back(r);
    return roles;
}

} // namespace

SubtitleListModel::SubtitleListModel(EditorSession* session, const QString& trackUuid, QObject* parent)
    : QAbstractListModel(parent)
    , m_session(session)
    , m_trackUuid(trackUuid)
    , m_trackUuidUtf8(trackUuid.toStdString())
{
    if (!session)
        return;
    m_lastSelectedId = session->selectedClipId();
    m_announcedRows = static_cast<int>(rows().size());
    connect(session, &EditorSession::subtitleInserted, this, &SubtitleListModel::onSubtitleInserted);
    connect(session, &EditorSession::subtitleRemoved, this, &SubtitleListModel::onSubtitleRemoved);
    connect(session, &EditorSession::subtitleChanged, this, &SubtitleListModel::onSubtitleChanged);
    connect(session, &EditorSession::subtitleTrackBatchChanged, this, &SubtitleListModel::onSubtitleTrackBatchChanged);
    connect(session, &EditorSession::selectedClipIdChanged, this, &SubtitleListModel::onSelectionChanged);
    connect(session, &EditorSession::projectChanged, this, &SubtitleListModel::resetAll);
    connect(session, &EditorSession::subtitleTracksChanged, this, &SubtitleListModel::resetAll);
}

SubtitleListModel::~SubtitleListModel() = default;

// ---- Pure role values ----

QString SubtitleListModel::displayText(const SubtitleItem& item)
{
    if (!item.titleTemplateMd5.empty()) {
        const std::vector<std::string> defaults = tpl::titleTextsForMd5(item.titleTemplateMd5);
        const std::size_t n = std::max(defaults.size(), item.titleTemplateTexts.size());
        QStringList parts;
        for (std::size_t i = 0; i < n; ++i) {
            std::string text;
            if (i < item.titleTemplateTexts.size() && !item.titleTemplateTexts[i].empty())
                text = item.titleTemplateTexts[i];
            else if (i < defaults.size())
                text = defaults[i];
            if (!text.empty())
                parts.push_back(oneLine(text));
        }
        const QString joined = parts.join(QStringLiteral(" / "));
        if (!joined.isEmpty())
            return joined;
    }
    if (item.titleType >= 1 && item.titleType <= 4 && item.dateIntervalMs > 0) {
        const std::string date = formatDateTitleText(
            item.titleType, QDateTime::fromMSecsSinceEpoch(item.dateIntervalMs), preferredUiLocale());
        if (!date.empty())
            return QString::fromStdString(date);
    }
    if ((item.titleType == 5 || item.titleType == 6) && item.content.empty()) {
        const QString key = QStringLiteral("textpanel.default.locationPlaceholder");
        const QString text = I18nManager::instance().tr(key, key);
        if (!text.isEmpty())
            return text;
    }
    if (!item.content.empty())
        return QString::fromStdString(item.content);
    if (!item.titleTemplateMd5.empty()) {
        const std::string name = tpl::titleTemplateDisplayName(item.titleTemplateMd5);
        if (!name.empty())
            return QString::fromStdString(name);
    }
    return {};
}

QString SubtitleListModel::captionGroupKey(const SubtitleItem& item)
{
    if (item.ttsInfo)
        return QStringLiteral("tts:") + QString::fromStdString(item.localTaskID);
    if (item.autoCaptionGenerated)
        return QStringLiteral("ac:") + QString::fromStdString(item.sourceUUID);
    if (item.srtImported)
        return QStringLiteral("srt:") + QString::fromStdString(item.srtImportId);
    return {};
}

bool SubtitleListModel::isEditable(const SubtitleItem& item)
{
    return item.titleTemplateMd5.empty() && !(item.titleType >= 1 && item.titleType <= 4);
}

bool SubtitleListModel::isTtsDirty(const SubtitleItem& item)
{
    return !item.locked && item.isSpeechOutOfSync();
}

// ---- Rows, partners and sub-lanes ----

bool SubtitleListModel::matchesTrack(const QString& trackUuid) const
{
    if (!m_trackUuid.isEmpty())
        return trackUuid == m_trackUuid;
    if (trackUuid.isEmpty() || !m_session)
        return true;
    const std::vector<SubtitleTrack*> tracks = m_session->subtitleTracks();
    return tracks.empty() || QString::fromStdString(tracks.front()->uuid) == trackUuid;
}

const std::vector<SubtitleItem*>& SubtitleListModel::rows() const
{
    if (!m_session || !m_session->hasProject()) {
        m_rows.clear();
        m_rowsStale = true;
        return m_rows;
    }
    // A pointer must never outlive the storage it points into: re-read when the track's storage
    // moved or changed size, whatever the signals said. The sub-lanes stay as they are (readers
    // bound-check them): an insertion or removal handler that follows diffs against them.
    const SubtitleTrack* track = nullptr;
    for (const SubtitleTrack& t : m_session->project()->currentState().subtitleTracks) {
        if (m_trackUuidUtf8.empty() || t.uuid == m_trackUuidUtf8) {
            track = &t;
            break;
        }
    }
    const SubtitleItem* data = track && !track->items.empty() ? track->items.data() : nullptr;
    const std::size_t size = track ? track->items.size() : 0;
    if (data != m_cachedData || size != m_cachedSize) {
        m_rowsStale = true;
        m_partnersStale = true;
        m_cachedData = data;
        m_cachedSize = size;
    }
    if (m_rowsStale) {
        m_rows = m_session->subtitleItemsOnTrack(m_trackUuidUtf8);
        m_rowsStale = false;
    }
    return m_rows;
}

int SubtitleListModel::partnerOf(int row) const
{
    if (m_partnersStale)
        rebuildPartners();
    if (row < 0 || row >= static_cast<int>(m_partners.size()))
        return -1;
    return m_partners[static_cast<std::size_t>(row)];
}

void SubtitleListModel::rebuildPartners() const
{
    const std::vector<SubtitleItem*>& items = rows();
    struct Slots {
        int original = -1;
        int translation = -1;
    };
    std::unordered_map<std::string, Slots> byKey;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const SubtitleItem& s = *items[i];
        if (!s.autoCaptionGenerated || s.captionID.empty())
            continue;
        Slots& slot = byKey[s.sourceUUID + '\x1f' + s.captionID];
        int& target = s.languageSource == 1 ? slot.translation : slot.original;
        if (target < 0)
            target = static_cast<int>(i);
    }
    m_partners.assign(items.size(), -1);
    for (const auto& [key, slot] : byKey) {
        if (slot.original < 0 || slot.translation < 0)
            continue;
        m_partners[static_cast<std::size_t>(slot.original)] = slot.translation;
        m_partners[static_cast<std::size_t>(slot.translation)] = slot.original;
    }
    m_partnersStale = false;
}

void SubtitleListModel::recomputeSubLanes() const
{
    m_subLanes.clear();
    m_concurrent.clear();
    m_subLaneCount = 1;
    m_lanesStale = false;
    const std::vector<SubtitleItem*>& items = rows();
    if (!m_session || items.empty())
        return;
    // A move drag of subtitle items would pin the dragged items to their live lanes here; the drag
    // controller of this build keeps no such overrides, so every item packs by its stored pin.
    std::vector<SubLaneItem> packed;
    packed.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const SubtitleItem& s = *items[i];
        packed.push_back(
            { s.startTimeUs, s.endTimeUs, s.lanePinned, s.laneIndex, s.uuid, static_cast<std::int32_t>(i) });
    }
    SubLaneLayout layout = packSubLanes(packed);
    m_subLanes = std::move(layout.lanes);
    m_concurrent = std::move(layout.concurrent);
    m_subLaneCount = layout.laneCount;
}

void SubtitleListModel::ensureSubLanes() const
{
    if (m_lanesStale)
        recomputeSubLanes();
}

int SubtitleListModel::subLaneCount()
{
    ensureSubLanes();
    return std::max(1, m_subLaneCount);
}

void SubtitleListModel::refreshSubLanes()
{
    const int before = m_subLaneCount;
    m_lanesStale = true;
    recomputeSubLanes();
    if (m_subLaneCount != before)
        emit subLaneCountChanged();
}

// ---- Model operations ----

int SubtitleListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_session)
        return 0;
    return m_announcedRows;
}

QVariant SubtitleListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.column() < 0 || !m_session)
        return {};
    if (index.row() >= static_cast<int>(rows().size()) || role < IdRole || role > PairedStaleRole)
        return {};
    return roleValue(index.row(), role);
}

QVariant SubtitleListModel::roleValue(int row, int role) const
{
    const SubtitleItem& s = *rows()[static_cast<std::size_t>(row)];
    switch (role) {
    case IdRole:
        return QString::fromStdString(s.uuid);
    case StartMsRole:
        return static_cast<double>(s.startTimeUs) / 1000.0;
    case DurationMsRole:
        return static_cast<qint64>((s.endTimeUs - s.startTimeUs) / 1000);
    case EndMsRole:
        return static_cast<qint64>(s.endTimeUs / 1000);
    case ContentRole:
        return displayText(s);
    case FontFamilyRole:
        return QString::fromStdString(s.fontFamily);
    case FontPointSizeRole:
        return s.fontPointSize;
    case BoldRole:
        return s.bold;
    case ItalicRole:
        return s.italic;
    case FillColorRole:
        return static_cast<uint>(s.fillColor);
    case AlignmentRole:
        return s.alignment;
    case SelectedRole:
        return m_session->selectedClipId().toUtf8() == QByteArray::fromStdString(s.uuid);
    case LaneIndexRole:
        return s.laneIndex;
    case SubLaneIndexRole:
        ensureSubLanes();
        return row < static_cast<int>(m_subLanes.size()) ? m_subLanes[static_cast<std::size_t>(row)] : 0;
    case ConcurrentCountRole:
        ensureSubLanes();
        return row < static_cast<int>(m_concurrent.size()) ? m_concurrent[static_cast<std::size_t>(row)] : 1;
    case AutoCaptionGeneratedRole:
        return s.autoCaptionGenerated || s.srtImported;
    case CaptionGroupKeyRole:
        return captionGroupKey(s);
    case IsEditableRole:
        return isEditable(s);
    case EditableContentRole:
        return isEditable(s) ? QString::fromStdString(s.content) : displayText(s);
    case PlaceholderRole:
        return QString::fromStdString(s.placeholder);
    case TtsCaptionRole:
        return s.ttsInfo.has_value();
    case TtsDirtyRole:
        return isTtsDirty(s);
    case LanguageSourceRole:
        return s.languageSource;
    case PairedIdRole: {
        const int p = partnerOf(row);
        return p < 0 ? QString() : QString::fromStdString(rows()[static_cast<std::size_t>(p)]->uuid);
    }
    case PairedContentRole: {
        const int p = partnerOf(row);
        return p < 0 ? QString() : QString::fromStdString(rows()[static_cast<std::size_t>(p)]->content);
    }
    case TtsHasAudioRole:
        return s.ttsInfo.has_value() && !s.ttsInfo->audioFilePath.empty();
    case PairedStaleRole: {
        const int p = partnerOf(row);
        return p >= 0 && rows()[static_cast<std::size_t>(p)]->translationStale;
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> SubtitleListModel::roleNames() const
{
    return {
        { IdRole, "id" },
        { StartMsRole, "startMs" },
        { DurationMsRole, "durationMs" },
        { EndMsRole, "endMs" },
        { ContentRole, "content" },
        { FontFamilyRole, "fontFamily" },
        { FontPointSizeRole, "fontPointSize" },
        { BoldRole, "bold" },
        { ItalicRole, "italic" },
        { FillColorRole, "fillColor" },
        { AlignmentRole, "alignment" },
        { SelectedRole, "selected" },
        { LaneIndexRole, "laneIndex" },
        { SubLaneIndexRole, "subLaneIndex" },
        { ConcurrentCountRole, "concurrentCount" },
        { AutoCaptionGeneratedRole, "autoCaptionGenerated" },
        { CaptionGroupKeyRole, "captionGroupKey" },
        { IsEditableRole, "isEditable" },
        { EditableContentRole, "editableContent" },
        { PlaceholderRole, "placeholder" },
        { TtsCaptionRole, "ttsCaption" },
        { TtsDirtyRole, "ttsDirty" },
        { LanguageSourceRole, "languageSource" },
        { PairedIdRole, "pairedId" },
        { PairedContentRole, "pairedContent" },
        { TtsHasAudioRole, "ttsHasAudio" },
        { PairedStaleRole, "pairedStale" },
    };
}

int SubtitleListModel::rowForTimeMs(qint64 ms) const
{
    const std::int64_t t = ms * 1000;
    const std::vector<SubtitleItem*>& items = rows();
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i]->startTimeUs <= t && t < items[i]->endTimeUs)
            return static_cast<int>(i);
    return -1;
}

int SubtitleListModel::rowForUuid(const QString& uuid) const
{
    if (uuid.isEmpty())
        return -1;
    const std::string key = uuid.toStdString();
    const std::vector<SubtitleItem*>& items = rows();
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i]->uuid == key)
            return static_cast<int>(i);
    return -1;
}

// ---- Notifications ----

bool SubtitleListModel::announcedMatchesLive()
{
    if (m_announcedRows == static_cast<int>(rows().size()))
        return true;
    spdlog::debug("SubtitleListModel: announced {} rows, track holds {}; resetting", m_announcedRows, rows().size());
    resetAll();
    return false;
}

void SubtitleListModel::resetAll()
{
    const int before = m_subLaneCount;
    beginResetModel();
    m_rowsStale = true;
    m_partnersStale = true;
    m_lanesStale = true;
    recomputeSubLanes();
    m_announcedRows = static_cast<int>(rows().size());
    endResetModel();
    if (m_subLaneCount != before)
        emit subLaneCountChanged();
}

void SubtitleListModel::onSubtitleTrackBatchChanged(const QString& trackUuid)
{
    if (matchesTrack(trackUuid))
        resetAll();
    else
        m_rowsStale = m_partnersStale = m_lanesStale = true;
}

void SubtitleListModel::reportSubLaneChanges(
    const std::vector<std::int32_t>& oldLanes, const std::vector<std::int32_t>& oldConc, int row, bool inserted)
{
    if (oldLanes.empty() || m_subLanes.empty())
        return;
    std::vector<int> changed;
    for (int i = 0; i < static_cast<int>(oldLanes.size()); ++i) {
        int j = i;
        if (inserted) {
            j = i < row ? i : i + 1;
        } else {
            if (i == row)
                continue;
            j = i > row ? i - 1 : i;
        }
        if (j < 0 || j >= static_cast<int>(m_subLanes.size()))
            continue;
        const int oldConcurrent = i < static_cast<int>(oldConc.size()) ? oldConc[static_cast<std::size_t>(i)] : 1;
        const int newConcurrent
            = j < static_cast<int>(m_concurrent.size()) ? m_concurrent[static_cast<std::size_t>(j)] : 1;
        if (oldLanes[static_cast<std::size_t>(i)] != m_subLanes[static_cast<std::size_t>(j)]
            || oldConcurrent != newConcurrent)
            changed.push_back(j);
    }
    std::sort(changed.begin(), changed.end());
    for (std::size_t k = 0; k < changed.size();) {
        std::size_t end = k;
        while (end + 1 < changed.size() && changed[end + 1] == changed[end] + 1)
            ++end;
        emit dataChanged(index(changed[k]), index(changed[end]), { SubLaneIndexRole, ConcurrentCountRole });
        k = end + 1;
    }
}

void SubtitleListModel::onSubtitleInserted(const QString&, int row, const QString& trackUuid)
{
    if (!matchesTrack(trackUuid)) {
        m_rowsStale = m_partnersStale = m_lanesStale = true;
        return;
    }
    m_rowsStale = true;
    m_partnersStale = true;
    if (row < 0 || row > m_announcedRows) {
        resetAll();
        return;
    }
    ensureSubLanes();
    const std::vector<std::int32_t> oldLanes = m_subLanes;
    const std::vector<std::int32_t> oldConc = m_concurrent;
    refreshSubLanes();
    beginInsertRows(QModelIndex(), row, row);
    ++m_announcedRows;
    endInsertRows();
    if (!announcedMatchesLive())
        return;
    const int partner = partnerOf(row);
    if (partner >= 0)
        emit dataChanged(index(partner), index(partner), { PairedIdRole, PairedContentRole, PairedStaleRole });
    reportSubLaneChanges(oldLanes, oldConc, row, true);
}

void SubtitleListModel::onSubtitleRemoved(const QString&, int row, const QString& trackUuid)
{
    if (!matchesTrack(trackUuid)) {
        m_rowsStale = m_partnersStale = m_lanesStale = true;
        return;
    }
    m_rowsStale = true;
    m_partnersStale = true;
    if (row < 0 || row >= m_announcedRows) {
        resetAll();
        return;
    }
    ensureSubLanes();
    const std::vector<std::int32_t> oldLanes = m_subLanes;
    const std::vector<std::int32_t> oldConc = m_concurrent;
    refreshSubLanes();
    beginRemoveRows(QModelIndex(), row, row);
    --m_announcedRows;
    endRemoveRows();
    if (!announcedMatchesLive())
        return;
    reportSubLaneChanges(oldLanes, oldConc, row, false);
}

void SubtitleListModel::onSubtitleChanged(const QString&, int row, const QString& trackUuid)
{
    m_rowsStale = true;
    m_partnersStale = true;
    if (!matchesTrack(trackUuid)) {
        m_lanesStale = true;
        return;
    }
    if (rows().empty() && m_announcedRows == 0)
        return;
    if (!announcedMatchesLive())
        return;
    refreshSubLanes();
    const int n = rowCount();
    static const QList<int> roles = allRoles();
    if (row < 0 || row >= n) {
        emit dataChanged(index(0), index(n - 1), roles);
        return;
    }
    emit dataChanged(index(row), index(row), roles);
    const int partner = partnerOf(row);
    if (partner >= 0)
        emit dataChanged(index(partner), index(partner), roles);
}

void SubtitleListModel::onSelectionChanged()
{
    if (!m_session || !m_session->hasProject() || rowCount() == 0) {
        m_lastSelectedId.clear();
        return;
    }
    const QString current = m_session->selectedClipId();
    if (current == m_lastSelectedId)
        return;
    for (const QString& id : { m_lastSelectedId, current }) {
        const int row = rowForUuid(id);
        if (row >= 0 && row < rowCount())
            emit dataChanged(index(row), index(row), { SelectedRole });
    }
    m_lastSelectedId = current;
}

} // namespace kx
