#include "ui/editor/resource/audio/viewmodel/AudioNavModel.h"

namespace kx::audio {

namespace {
QString text(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
} // namespace

AudioNavModel::AudioNavModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

AudioNavModel::~AudioNavModel() = default;

int AudioNavModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant AudioNavModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(m_rows.size()))
        return {};
    const AudioNavRow& r = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case NodeIdRole:
        return text(r.nodeId);
    case TitleRole:
        return text(r.title);
    case DepthRole:
        return r.depth;
    case BranchRole:
        return r.branch;
    case ExpandableRole:
        return r.expandable;
    case ExpandedRole:
        return r.expanded;
    case SelectedRole:
        return r.selected;
    case IconNameRole:
        return text(r.iconName);
    case CustomRole:
        return r.custom;
    default:
        return {};
    }
}

QHash<int, QByteArray> AudioNavModel::roleNames() const
{
    return { { NodeIdRole, "nodeId" }, { TitleRole, "title" }, { DepthRole, "depth" }, { BranchRole, "branch" },
        { ExpandableRole, "expandable" }, { ExpandedRole, "expanded" }, { SelectedRole, "selected" },
        { IconNameRole, "iconName" }, { CustomRole, "custom" } };
}

void AudioNavModel::setRows(std::vector<AudioNavRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

} // namespace kx::audio
