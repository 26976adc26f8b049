#include "ui/editor/resource/elements/model/ElementsNavModel.h"

namespace kx::elements {

namespace {
QString text(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
} // namespace

ElementsNavModel::ElementsNavModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int ElementsNavModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant ElementsNavModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(m_rows.size()))
        return {};
    const ElementsNavRow& r = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case NavIdRole:
        return text(r.navId);
    case TitleKeyRole:
        return text(r.titleKey);
    case IdentityNameRole:
        return text(r.identityName);
    case DisplayNameRole:
        return text(r.displayName);
    case IconNameRole:
        return text(r.iconName);
    case KindRole:
        return r.kind;
    case SelectedRole:
        return r.selected;
    case GroupKeyRole:
        return text(r.groupKey);
    case ExpandedRole:
        return r.expanded;
    default:
        return {};
    }
}

QHash<int, QByteArray> ElementsNavModel::roleNames() const
{
    return { { NavIdRole, "navId" }, { TitleKeyRole, "titleKey" }, { IdentityNameRole, "identityName" },
        { DisplayNameRole, "displayName" }, { IconNameRole, "iconName" }, { KindRole, "kind" },
        { SelectedRole, "selected" }, { GroupKeyRole, "groupKey" }, { ExpandedRole, "expanded" } };
}

void ElementsNavModel::setRows(std::vector<ElementsNavRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void ElementsNavModel::setSelectedNavId(const std::string& navId)
{
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        ElementsNavRow& r = m_rows[i];
        const bool selected = r.kind == NavItem && r.navId == navId;
        if (selected == r.selected)
            continue;
        r.selected = selected;
        const QModelIndex idx = index(static_cast<int>(i));
        emit dataChanged(idx, idx, { SelectedRole });
    }
}

} // namespace kx::elements
