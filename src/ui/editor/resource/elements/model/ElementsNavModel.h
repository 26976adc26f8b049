#pragma once
// Side navigation of the Elements tab: client sections, group headers and service categories.
// Plain rows pushed in by the panel view model; GUI thread only.
#include <QAbstractListModel>

#include <string>
#include <vector>

namespace kx::elements {

enum NavRowKind : int {
    NavItem = 0, // a client section or a category
    NavGroupHeader = 1,
};

struct ElementsNavRow {
    std::string navId; // empty for a group header
    std::string titleKey;
    std::string identityName;
    std::string displayName;
    std::string iconName;
    int kind = NavItem;
    bool selected = false;
    std::string groupKey;
    bool expanded = false;
};

class ElementsNavModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        NavIdRole = Qt::UserRole + 1,
        TitleKeyRole,
        IdentityNameRole,
        DisplayNameRole,
        IconNameRole,
        KindRole,
        SelectedRole,
        GroupKeyRole,
        ExpandedRole,
    };

    explicit ElementsNavModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRows(std::vector<ElementsNavRow> rows);
    // Selects the item rows whose id equals `navId`; each changed row signals its selected role.
    void setSelectedNavId(const std::string& navId);

    const std::vector<ElementsNavRow>& rows() const { return m_rows; }

private:
    std::vector<ElementsNavRow> m_rows;
};

} // namespace kx::elements
