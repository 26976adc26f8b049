#pragma once
// Rows of the Elements overview: each section carries its own tile model (owned here, handed to
// deferred deletion when its row is replaced or removed). GUI thread only.
#include "ui/editor/resource/elements/model/ElementsItemModel.h"

#include <QAbstractListModel>

#include <string>
#include <vector>

namespace kx::elements {

struct ElementsSectionSpec {
    std::string sectionId;
    std::string titleKey;
    std::string identityName;
    std::string displayName;
    int itemCount = 0;
    std::vector<ElementsItemRow> items;
};

struct ElementsSectionRow {
    std::string sectionId;
    std::string titleKey;
    std::string identityName;
    std::string displayName;
    int itemCount = 0; // 0 hides the number
    ElementsItemModel* itemModel = nullptr;
};

class ElementsSectionModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        SectionIdRole = Qt::UserRole + 1,
        TitleKeyRole,
        IdentityNameRole,
        DisplayNameRole,
        ItemModelRole,
        ItemCountRole,
    };

    explicit ElementsSectionModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setSections(std::vector<ElementsSectionSpec> specs);
    void appendSections(std::vector<ElementsSectionSpec> specs);
    // Inserts a new non-empty section first, updates a shown one in place, removes a shown one
    // that became empty.
    void upsertSection(ElementsSectionSpec spec);
    ElementsItemModel* itemModelAt(int row) const;

    const std::vector<ElementsSectionRow>& sections() const { return m_rows; }

private:
    ElementsSectionRow makeRow(ElementsSectionSpec spec);

    std::vector<ElementsSectionRow> m_rows;
};

} // namespace kx::elements
