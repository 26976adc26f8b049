#include "ui/theme/UiFonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

#include <gtest/gtest.h>

namespace kx {
namespace {

// Every UI family that no registered font carries resolves to the first installed fallback of its
// script, so text in the interface language is set in a face that has its glyphs.
TEST(UiFonts, UnregisteredFamiliesResolveToInstalledFallbacks)
{
    const QStringList installed = QFontDatabase::families();
    const QStringList substituted = installUiFontSubstitutions();
    ASSERT_EQ(uiFontFamilies().size(), 7);
    for (const QString& family : uiFontFamilies()) {
        SCOPED_TRACE(family.toStdString());
        if (installed.contains(family, Qt::CaseInsensitive)) {
            EXPECT_FALSE(substituted.contains(family));
            continue;
        }
        QString expected;
        for (const QString& candidate : uiFontFallbacks(family)) {
            if (installed.contains(candidate, Qt::CaseInsensitive)) {
                expected = candidate;
                break;
            }
        }
        if (expected.isEmpty()) {
            EXPECT_FALSE(substituted.contains(family));
            continue;
        }
        EXPECT_TRUE(substituted.contains(family));
        EXPECT_EQ(QFont::substitutes(family).value(0).toLower().toStdString(), expected.toLower().toStdString());
        EXPECT_EQ(QFontInfo(QFont(family)).family().toLower().toStdString(), expected.toLower().toStdString());
    }
}

TEST(UiFonts, ChineseJapaneseAndKoreanFallBackOnCjkFaces)
{
    for (const char* family :
        { "NotoSansSCSubsetUI", "NotoSansTCSubsetUI", "NotoSansJPSubsetUI", "NotoSansKRSubsetUI" }) {
        SCOPED_TRACE(family);
        const QStringList fallbacks = uiFontFallbacks(QString::fromLatin1(family));
        ASSERT_FALSE(fallbacks.isEmpty());
        EXPECT_TRUE(fallbacks.first().startsWith(QStringLiteral("Noto Sans CJK")));
        EXPECT_TRUE(fallbacks.contains(QStringLiteral("WenQuanYi Micro Hei")));
    }
    EXPECT_TRUE(uiFontFallbacks(QStringLiteral("NotoSansUI")).contains(QStringLiteral("DejaVu Sans")));
}

} // namespace
} // namespace kx
