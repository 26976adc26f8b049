// Font families of the user interface.
#pragma once

#include <QString>
#include <QStringList>

namespace kx {

// The seven UI family names that Theme.fontFamily answers ("NotoSansUI", "NotoSansSCSubsetUI", ...).
QStringList uiFontFamilies();

// The installed families tried, in order, for a UI family that no registered font carries.
QStringList uiFontFallbacks(const QString& uiFamily);

// Maps every UI family that no registered font carries onto installed fonts (QFont substitutions),
// so that text set in those families renders with a real face. Call after the application object
// exists and after any UI fonts were registered. Returns the families that were substituted.
QStringList installUiFontSubstitutions();

} // namespace kx
