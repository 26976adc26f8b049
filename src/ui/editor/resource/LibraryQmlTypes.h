#pragma once
// QML registration of the resource libraries' view models and list models in the "KX" module:
// known to QML for their properties and enumerations, never created by it. Called by the
// composition root and by the QML test runner; safe to call more than once.

namespace kx {

void registerLibraryQmlTypes();

} // namespace kx
