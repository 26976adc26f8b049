#include "platform/Region.h"

#include <QLocale>

namespace kx::platform {

std::optional<QString> userHomeRegionCode()
{
    return regionCodeOfLocale(QLocale::system());
}

std::optional<QString> regionCodeOfLocale(const QLocale& locale)
{
    if (locale.language() == QLocale::C)
        return std::nullopt;
    const QLocale::Territory territory = locale.territory();
    if (territory == QLocale::AnyTerritory)
        return std::nullopt;
    const QString code = QLocale::territoryToCode(territory);
    if (code.size() != 2)
        return std::nullopt;
    return code.toUpper();
}

} // namespace kx::platform
