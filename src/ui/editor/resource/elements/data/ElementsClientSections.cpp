#include "ui/editor/resource/elements/data/ElementsClientSections.h"

namespace kx::elements {

const std::vector<ElementsClientSection>& clientSections()
{
    static const std::vector<ElementsClientSection> sections {
        { QStringLiteral("search"), QStringLiteral("elements.category.search"), QStringLiteral("Search"),
            QStringLiteral("search") },
        { QStringLiteral("favorites"), QStringLiteral("elements.category.favorites"), QStringLiteral("Favorites"),
            QStringLiteral("favorite") },
        { QStringLiteral("recently"), QStringLiteral("elements.category.recently"), QStringLiteral("Recently"),
            QStringLiteral("recent") },
        { QStringLiteral("local"), QStringLiteral("elements.category.local"), QStringLiteral("Local"),
            QStringLiteral("folder") },
    };
    return sections;
}

const ElementsClientSection* findClientSection(const QString& id)
{
    for (const ElementsClientSection& s : clientSections()) {
        if (s.id == id)
            return &s;
    }
    return nullptr;
}

} // namespace kx::elements
