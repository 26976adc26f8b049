#include "ui/editor/resource/elements/model/ElementsSectionModel.h"

#include <algorithm>

namespace kx::elements {

namespace {
QString text(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
} // namespace

ElementsSectionModel::ElementsSectionModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int ElementsSectionModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant ElementsSectionModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(m_rows.size()))
        return {};
    const ElementsSectionRow& r = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case SectionIdRole:
        return text(r.sectionId);
    case TitleKeyRole:
        return text(r.titleKey);
    case IdentityNameRole:
        return text(r.identityName);
    case DisplayNameRole:
        return text(r.displayName);
    case ItemModelRole:
        return QVariant::fromValue(r.itemModel);
    case ItemCountRole:
        return r.itemCount;
    default:
        return {};
    }
}

QHash<int, QByteArray> ElementsSectionModel::roleNames() const
{
    return { { SectionIdRole, "sectionId" }, { TitleKeyRole, "titleKey" }, { IdentityNameRole, "identityName" },
        { DisplayNameRole, "displayName" }, { ItemModelRole, "itemModel" }, { ItemCountRole, "itemCount" } };
}

ElementsSectionRow ElementsSectionModel::makeRow(ElementsSectionSpec spec)
{
    ElementsSectionRow row;
    row.itemModel = new ElementsItemModel(this);
    row.itemModel->setItems(std::move(spec.items));
    row.sectionId = std::move(spec.sectionId);
    row.titleKey = std::move(spec.titleKey);
    row.identityName = std::move(spec.identityName);
    row.displayName = std::move(spec.displayName);
    row.itemCount = spec.itemCount;
    return row;
}

void ElementsSectionModel::setSections(std::vector<ElementsSectionSpec> specs)
{
    beginResetModel();
    for (ElementsSectionRow& r : m_rows)
        r.itemModel->deleteLater();
    m_rows.clear();
    m_rows.reserve(specs.size());
    for (ElementsSectionSpec& s : specs)
        m_rows.push_back(makeRow(std::move(s)));
    endResetModel();
}

void ElementsSectionModel::appendSections(std::vector<ElementsSectionSpec> specs)
{
    if (specs.empty())
        return;
    const int first = static_cast<int>(m_rows.size());
    beginInsertRows({}, first, first + static_cast<int>(specs.size()) - 1);
    for (ElementsSectionSpec& s : specs)
        m_rows.push_back(makeRow(std::move(s)));
    endInsertRows();
}

void ElementsSectionModel::upsertSection(ElementsSectionSpec spec)
{
    const auto it = std::find_if(
        m_rows.begin(), m_rows.end(), [&](const ElementsSectionRow& r) { return r.sectionId == spec.sectionId; });
    if (it == m_rows.end()) {
        if (spec.items.empty())
            return;
        beginInsertRows({}, 0, 0);
        m_rows.insert(m_rows.begin(), makeRow(std::move(spec)));
        endInsertRows();
        return;
    }
    const int row = static_cast<int>(it - m_rows.begin());
    if (spec.items.empty()) {
        beginRemoveRows({}, row, row);
        it->itemModel->deleteLater();
        m_rows.erase(it);
        endRemoveRows();
        return;
    }
    it->titleKey = std::move(spec.titleKey);
    it->identityName = std::move(spec.identityName);
    it->displayName = std::move(spec.displayName);
    it->itemCount = spec.itemCount;
    it->itemModel->setItems(std::move(spec.items));
    const QModelIndex idx = index(row);
    emit dataChanged(idx, idx, { TitleKeyRole, IdentityNameRole, DisplayNameRole, ItemCountRole });
}

ElementsItemModel* ElementsSectionModel::itemModelAt(int row) const
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return nullptr;
    return m_rows[static_cast<std::size_t>(row)].itemModel;
}

} // namespace kx::elements
