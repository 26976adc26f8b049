#include "ui/editor/resource/media/viewmodel/MediaNavModel.h"

namespace kx::media {

namespace {
QString text(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
} // namespace

MediaNavModel::MediaNavModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

MediaNavModel::~MediaNavModel() = default;

int MediaNavModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant MediaNavModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(m_rows.size()))
        return {};
    const MediaNavRow& r = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case NodeIdRole:
        return text(r.nodeId);
    case TitleRole:
        return text(r.title);
    case IconNameRole:
        return text(r.iconName);
    case KindRole:
        return r.kind;
    case SelectedRole:
        return r.selected;
    default:
        return {};
    }
}

QHash<int, QByteArray> MediaNavModel::roleNames() const
{
    return { { NodeIdRole, "nodeId" }, { TitleRole, "title" }, { IconNameRole, "iconName" }, { KindRole, "kind" },
        { SelectedRole, "selected" } };
}

void MediaNavModel::setRows(std::vector<MediaNavRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

QVariantMap MediaNavModel::rowInfoAt(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_rows.size()))
        return {};
    const MediaNavRow& r = m_rows[static_cast<std::size_t>(index)];
    return { { QStringLiteral("nodeId"), text(r.nodeId) }, { QStringLiteral("title"), text(r.title) },
        { QStringLiteral("kind"), r.kind } };
}

} // namespace kx::media
