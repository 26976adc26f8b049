#pragma once

// The cutout outline colour as stored (RRGGBBAA) and as the panel shows it (RRGGBB and percent).

#include <QString>

#include <string>

namespace kx {

// RRGGBB (a leading "#" allowed) and opacity percent as eight upper-case hex digits; an invalid
// colour falls back to white (logged).
std::string strokeHex8(const QString& rrggbb, double opacity);
// The alpha digits of RRGGBBAA as percent; 100 when absent or unreadable.
double strokeOpacityPct(const std::string& hexColor);
// The first six digits, upper-cased; "FFFFFF" for a shorter text.
QString strokeRgbHex(const std::string& hexColor);

} // namespace kx
