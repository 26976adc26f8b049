#include "project/catalog/WordAnimation.h"
#include "project/helpers/DateTitles.h"
#include "project/helpers/SubtitleGrid.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kx {
namespace {

TEST(WordAnimation, KindsThatCarryAnInterval)
{
    for (std::int32_t kind = -1; kind <= 20; ++kind) {
        const bool expected = kind == 1 || kind == 6 || kind == 10 || kind == 11 || kind == 13 || kind == 14;
        EXPECT_EQ(wordAnimationUsesInterval(kind), expected) << kind;
    }
}

TEST(SubtitleGrid, CellsPinAnchorToTheSamePoint)
{
    struct Case {
        std::int32_t cell;
        double x, y;
    };
    const Case cases[] = {
        { 0, 0.0, 0.0 },
        { 2, 1.0, 0.0 },
        { 4, 0.5, 0.5 },
        { 5, 1.0, 0.5 },
        { 6, 0.0, 1.0 },
        { 8, 1.0, 1.0 },
    };
    for (const Case& c : cases) {
        const SubtitleGridPlacement p = subtitleGridPlacement(c.cell);
        EXPECT_EQ(p, (SubtitleGridPlacement { c.x, c.y, c.x, c.y, 0.0, 0.0 })) << c.cell;
        // Reading the placement back finds the same cell.
        EXPECT_EQ(gridPositionFromPlacement(p.posXNorm, p.posYNorm, p.anchorPointX01, p.anchorPointY01, 0.0, 0.0, 1e-3),
            c.cell);
    }
    // Out-of-grid values centre the box.
    for (const std::int32_t cell : { -1, 9, 1000 })
        EXPECT_EQ(subtitleGridPlacement(cell), SubtitleGridPlacement {}) << cell;
}

TEST(SubtitleGrid, PlacementsOffTheGrid)
{
    struct Case {
        const char* what;
        double px, py, ax, ay, ox, oy, tol;
        std::int32_t cell;
    };
    const Case cases[] = {
        { "within tolerance", 0.501, 0.999, 0.5, 1.0, 0.0005, -0.0005, 0.002, 7 },
        { "offset x too large", 0.5, 0.5, 0.5, 0.5, 0.01, 0.0, 0.002, -1 },
        { "offset y too large", 0.5, 0.5, 0.5, 0.5, 0.0, -0.01, 0.002, -1 },
        { "anchor apart from position", 0.5, 0.5, 0.4, 0.5, 0.0, 0.0, 0.002, -1 },
        { "position between stops", 0.25, 0.5, 0.25, 0.5, 0.0, 0.0, 0.002, -1 },
        { "row between stops", 0.0, 0.7, 0.0, 0.7, 0.0, 0.0, 0.002, -1 },
        { "default text position", 0.5, 0.85, 0.5, 0.5, 0.0, 0.0, 0.002, -1 },
        { "not a number", std::nan(""), 0.5, std::nan(""), 0.5, 0.0, 0.0, 0.002, -1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(gridPositionFromPlacement(c.px, c.py, c.ax, c.ay, c.ox, c.oy, c.tol), c.cell) << c.what;
}

TEST(DateTitles, EnglishFormatsByKind)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QDateTime evening(QDate(2024, 3, 7), QTime(21, 5));
    const QDateTime midnight(QDate(2024, 12, 25), QTime(0, 30));
    struct Case {
        std::int32_t kind;
        QDateTime at;
        const char* text;
    };
    const Case cases[] = {
        { 1, evening, "7\nMARCH" },
        { 2, evening, "March\n7" },
        { 3, evening, "09\n05\nMAR 07" },
        { 4, evening, "09:05\nPM" },
        { 3, midnight, "12\n30\nDEC 25" },
        { 4, midnight, "12:30\nAM" },
        { 0, evening, "" },
        { 5, evening, "" },
        { 1, QDateTime(), "" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatTitleDateTime(c.kind, c.at, english).toStdString(), c.text) << c.kind;
        EXPECT_EQ(formatDateTitleText(c.kind, c.at, english), c.text) << c.kind;
    }
}

TEST(DateTitles, MonthNamesFollowTheLocale)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    const QDateTime at(QDate(2024, 3, 7), QTime(8, 0));
    EXPECT_EQ(formatTitleDateTime(2, at, german), QStringLiteral("M\u00e4rz\n7"));
    EXPECT_EQ(formatTitleDateTime(1, at, german), QStringLiteral("7\nM\u00c4RZ"));
    // Whatever the machine's languages, a locale comes back.
    EXPECT_NE(preferredUiLocale().name(), QString());
}

} // namespace
} // namespace kx
