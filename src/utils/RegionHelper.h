#pragma once

#include <QLocale>
#include <QObject>
#include <QString>

#include <optional>

namespace kx {

// Where the user is, for choosing regional download hosts and contact lists. Also offered to QML
// as the singleton "RegionHelper" of the KX module.
class RegionHelper : public QObject {
    Q_OBJECT

public:
    explicit RegionHelper(QObject* parent = nullptr);

    // Asks the system on every call. True when the user's home region is China ("CN"); when the
    // system reports no home region, whether the system locale's territory is China.
    Q_INVOKABLE static bool isChinaRegion();

    // The decision itself: the home region when known, else the territory of `systemLocale`.
    static bool isChinaRegionFor(const std::optional<QString>& homeRegion, const QLocale& systemLocale);
};

} // namespace kx

using kx::RegionHelper;
