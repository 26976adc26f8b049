#pragma once
// QML registration of the Elements tab's list models (uncreatable: the panel view model owns them).

namespace kx::elements {

// Registers ElementsNavModel, ElementsItemModel and ElementsSectionModel in the "KX" module.
// Safe to call more than once.
void registerElementsQmlTypes();

} // namespace kx::elements
