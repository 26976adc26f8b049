#include "utils/RegionHelper.h"

#include "platform/Region.h"

#include <QLocale>

#include <spdlog/spdlog.h>

namespace kx {

RegionHelper::RegionHelper(QObject* parent)
    : QObject(parent)
{
}

bool RegionHelper::isChinaRegion()
{
    return isChinaRegionFor(platform::userHomeRegionCode(), QLocale::system());
}

bool RegionHelper::isChinaRegionFor(const std::optional<QString>& homeRegion, const QLocale& systemLocale)
{
    if (homeRegion)
        return *homeRegion == QLatin1String("CN");
    SPDLOG_WARN("RegionHelper: GetUserDefaultGeoName failed, falling back to QLocale::system()");
    return systemLocale.territory() == QLocale::China;
}

} // namespace kx
