#pragma once

#include <QLocale>
#include <QString>

#include <optional>

namespace kx::platform {

// The user's home region as a two-letter ISO 3166 code ("CN", "DE"), or std::nullopt when the
// system does not say. Linux has no separate "home region" setting; the region of the system
// locale (LC_ALL / LC_ADDRESS / LANG, as Qt reads them) stands in for it.
std::optional<QString> userHomeRegionCode();

// The two-letter region of a locale; std::nullopt when it names none (the "C" locale).
std::optional<QString> regionCodeOfLocale(const QLocale& locale);

} // namespace kx::platform
