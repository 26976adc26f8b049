#include "platform/Region.h"
#include "support/LogCapture.h"
#include "utils/RegionHelper.h"

#include <gtest/gtest.h>

using kx::test::LogCapture;

TEST(Region, RegionCodeOfLocaleTable)
{
    struct Case {
        QLocale locale;
        std::optional<QString> code;
    };
    const Case cases[] = {
        { QLocale("zh_CN"), "CN" },
        { QLocale("zh_TW"), "TW" },
        { QLocale(QLocale::Chinese, QLocale::HongKong), "HK" },
        { QLocale("de_AT"), "AT" },
        { QLocale("en_US"), "US" },
        { QLocale::c(), std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(kx::platform::regionCodeOfLocale(c.locale), c.code) << c.locale.name().toStdString();
}

TEST(Region, ChinaDecisionTable)
{
    struct Case {
        std::optional<QString> home;
        QLocale system;
        bool china;
        bool warns;
    };
    const Case cases[] = {
        { "CN", QLocale("en_US"), true, false },
        { "US", QLocale("zh_CN"), false, false }, // the home region wins over the locale
        { "HK", QLocale("zh_CN"), false, false },
        { std::nullopt, QLocale("zh_CN"), true, true },
        { std::nullopt, QLocale::c(), false, true },
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(kx::RegionHelper::isChinaRegionFor(c.home, c.system), c.china) << c.home.value_or("-").toStdString();
        EXPECT_EQ(log.count(spdlog::level::warn, "RegionHelper: GetUserDefaultGeoName failed"), c.warns ? 1 : 0);
    }
    EXPECT_EQ(kx::RegionHelper::isChinaRegion(),
        kx::RegionHelper::isChinaRegionFor(kx::platform::userHomeRegionCode(), QLocale::system()));
}
