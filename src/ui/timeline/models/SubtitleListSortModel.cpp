#include "ui/timeline/models/SubtitleListSortModel.h"

#include "ui/timeline/models/SrtText.h"
#include "ui/timeline/models/SubtitleListModel.h"

#include <QSaveFile>

#include <spdlog/spdlog.h>

namespace kx {

using R = SubtitleListModel;

SubtitleListSortModel::SubtitleListSortModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    setSortRole(R::StartMsRole);
    setDynamicSortFilter(false);
    connect(this, &QAbstractItemModel::rowsInserted, this, &SubtitleListSortModel::refreshTts);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &SubtitleListSortModel::refreshTts);
    connect(this, &QAbstractItemModel::layoutChanged, this, &SubtitleListSortModel::refreshTts);
    connect(this, &QAbstractItemModel::modelReset, this, &SubtitleListSortModel::refreshTts);
    connect(this, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
            if (roles.isEmpty() || roles.contains(R::ContentRole) || roles.contains(R::EditableContentRole)
                || roles.contains(R::TtsDirtyRole))
                refreshTts();
        });
}

SubtitleListSortModel::~SubtitleListSortModel() = default;

QVariant SubtitleListSortModel::sourceData(int sourceRow, int role) const
{
    QAbstractItemModel* source = sourceModel();
    return source ? source->data(source->index(sourceRow, 0), role) : QVariant();
}

bool SubtitleListSortModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    if (!sourceModel())
        return false;
    const QString key = sourceData(sourceRow, R::CaptionGroupKeyRole).toString();
    if (!key.startsWith(QStringLiteral("tts:")) && !sourceData(sourceRow, R::AutoCaptionGeneratedRole).toBool())
        return false;
    if (key != m_activeGroupKey)
        return false;
    return !(sourceData(sourceRow, R::LanguageSourceRole).toInt() == 1
        && !sourceData(sourceRow, R::PairedIdRole).toString().isEmpty());
}

bool SubtitleListSortModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const double a = left.data(R::StartMsRole).toDouble();
    const double b = right.data(R::StartMsRole).toDouble();
    if (a != b)
        return a < b;
    return left.data(R::SubLaneIndexRole).toInt() > right.data(R::SubLaneIndexRole).toInt();
}

bool SubtitleListSortModel::rowsInOrder() const
{
    const int n = rowCount();
    for (int i = 1; i < n; ++i) {
        const QModelIndex prev = mapToSource(index(i - 1, 0));
        const QModelIndex cur = mapToSource(index(i, 0));
        const double a = prev.data(R::StartMsRole).toDouble();
        const double b = cur.data(R::StartMsRole).toDouble();
        if (a > b || (a == b && lessThan(cur, prev)))
            return false;
    }
    return true;
}

void SubtitleListSortModel::resortIfNeeded()
{
    if (rowsInOrder())
        return;
    sort(-1, Qt::AscendingOrder);
    sort(0, Qt::AscendingOrder);
}

void SubtitleListSortModel::refreshActiveGroupKey()
{
    QAbstractItemModel* source = sourceModel();
    if (!source || m_referenceUuid.isEmpty())
        return;
    const int n = source->rowCount();
    for (int r = 0; r < n; ++r) {
        if (sourceData(r, R::IdRole).toString() != m_referenceUuid)
            continue;
        const QString key = sourceData(r, R::CaptionGroupKeyRole).toString();
        if (key != m_activeGroupKey) {
            m_activeGroupKey = key;
            invalidateFilter();
        }
        return;
    }
}

void SubtitleListSortModel::refreshBilingual()
{
    bool bilingual = false;
    if (QAbstractItemModel* source = sourceModel()) {
        const int n = source->rowCount();
        for (int r = 0; r < n && !bilingual; ++r)
            bilingual = sourceData(r, R::CaptionGroupKeyRole).toString() == m_activeGroupKey
                && sourceData(r, R::LanguageSourceRole).toInt() == 1;
    }
    if (bilingual != m_bilingual) {
        m_bilingual = bilingual;
        emit bilingualChanged();
    }
}

void SubtitleListSortModel::onSourceGroupChanged()
{
    refreshActiveGroupKey();
    invalidateFilter();
    refreshBilingual();
    resortIfNeeded();
}

void SubtitleListSortModel::refreshTts()
{
    const bool inGroup = m_activeGroupKey.startsWith(QStringLiteral("tts:")) && rowCount() > 0;
    int count = 0;
    QString captionId;
    if (inGroup) {
        const int n = rowCount();
        for (int i = 0; i < n; ++i)
            if (index(i, 0).data(R::TtsDirtyRole).toBool())
                ++count;
        captionId = index(0, 0).data(R::IdRole).toString();
    }
    if (count != m_ttsDirtyCount) {
        m_ttsDirtyCount = count;
        emit ttsDirtyCountChanged();
    }
    if (captionId != m_ttsGroupCaptionId) {
        m_ttsGroupCaptionId = captionId;
        emit ttsGroupCaptionIdChanged();
    }
    if (inGroup) {
        ++m_ttsRevision;
        emit ttsRevisionChanged();
    }
}

void SubtitleListSortModel::setReferenceUuid(const QString& uuid)
{
    if (uuid == m_referenceUuid)
        return;
    m_referenceUuid = uuid;
    refreshActiveGroupKey();
    refreshBilingual();
    emit referenceUuidChanged();
}

void SubtitleListSortModel::setSourceModel(QAbstractItemModel* model)
{
    for (const QMetaObject::Connection& c : std::as_const(m_sourceConnections))
        disconnect(c);
    m_sourceConnections.clear();
    QSortFilterProxyModel::setSourceModel(model);
    sort(-1, Qt::AscendingOrder);
    sort(0, Qt::AscendingOrder);
    if (!model)
        return;
    m_sourceConnections.push_back(
        connect(model, &QAbstractItemModel::rowsInserted, this, &SubtitleListSortModel::onSourceGroupChanged));
    m_sourceConnections.push_back(
        connect(model, &QAbstractItemModel::rowsRemoved, this, &SubtitleListSortModel::onSourceGroupChanged));
    m_sourceConnections.push_back(
        connect(model, &QAbstractItemModel::modelReset, this, &SubtitleListSortModel::onSourceGroupChanged));
    m_sourceConnections.push_back(
        connect(model, &QAbstractItemModel::dataChanged, this, &SubtitleListSortModel::resortIfNeeded));
    refreshActiveGroupKey();
    invalidateFilter();
    refreshBilingual();
}

int SubtitleListSortModel::proxyRowForSourceRow(int sourceRow) const
{
    auto* source = qobject_cast<SubtitleListModel*>(sourceModel());
    if (!source || sourceRow < 0 || sourceRow >= source->rowCount())
        return -1;
    const QModelIndex shown = mapFromSource(source->index(sourceRow, 0));
    if (shown.isValid())
        return shown.row();
    const int partner = source->rowForUuid(sourceData(sourceRow, R::PairedIdRole).toString());
    if (partner < 0)
        return -1;
    const QModelIndex partnerShown = mapFromSource(source->index(partner, 0));
    return partnerShown.isValid() ? partnerShown.row() : -1;
}

QVariantMap SubtitleListSortModel::captionAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    const QModelIndex i = index(row, 0);
    return {
        { QStringLiteral("id"), i.data(R::IdRole).toString() },
        { QStringLiteral("content"), i.data(R::EditableContentRole).toString() },
        { QStringLiteral("editable"), i.data(R::IsEditableRole).toBool() },
        { QStringLiteral("startMs"), i.data(R::StartMsRole).toDouble() },
    };
}

QStringList SubtitleListSortModel::captionUuids() const
{
    QStringList out;
    const int n = rowCount();
    for (int i = 0; i < n; ++i)
        out.push_back(index(i, 0).data(R::IdRole).toString());
    return out;
}

bool SubtitleListSortModel::exportSrt(const QUrl& fileUrl) const
{
    const QString path = fileUrl.toLocalFile();
    if (path.isEmpty()) {
        spdlog::warn("SubtitleListSortModel::exportSrt: invalid url '{}'", fileUrl.toString().toStdString());
        return false;
    }
    std::vector<SrtCaption> captions;
    const int n = rowCount();
    captions.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const QModelIndex row = index(i, 0);
        captions.push_back({ row.data(R::StartMsRole).toDouble(), row.data(R::EndMsRole).toLongLong(),
            row.data(R::EditableContentRole).toString(), row.data(R::PairedContentRole).toString() });
    }
    int cues = 0;
    const QByteArray bytes = buildSrtText(captions, &cues);
    if (cues == 0) {
        spdlog::warn("SubtitleListSortModel::exportSrt: no captions to export");
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        spdlog::error("SubtitleListSortModel::exportSrt: open failed for '{}': {}", path.toStdString(),
            file.errorString().toStdString());
        return false;
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        spdlog::error("SubtitleListSortModel::exportSrt: write failed for '{}': {}", path.toStdString(),
            file.errorString().toStdString());
        file.cancelWriting();
        return false;
    }
    spdlog::info("SubtitleListSortModel::exportSrt: wrote {} cue(s) to '{}'", cues, path.toStdString());
    return true;
}

} // namespace kx
