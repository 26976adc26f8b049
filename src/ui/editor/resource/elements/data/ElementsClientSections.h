#pragma once
// The navigation entries of the Elements tab that do not come from the service: search,
// favourites, recently used and the user's own elements.
#include <QString>

#include <vector>

namespace kx::elements {

struct ElementsClientSection {
    QString id;
    QString titleKey; // language-pack key of the label
    QString identityName; // raw English label, shown when the key has no translation
    QString iconName; // base name of the navigation icon
};

// The fixed list (search, favorites, recently, local), built once; the same list on every call.
const std::vector<ElementsClientSection>& clientSections();
// The section whose id equals `id` exactly, or null.
const ElementsClientSection* findClientSection(const QString& id);

} // namespace kx::elements
