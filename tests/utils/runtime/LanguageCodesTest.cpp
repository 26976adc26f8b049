#include "utils/i18n/LanguageCodes.h"
#include "utils/i18n/I18nManager.h"

#include <gtest/gtest.h>

TEST(LanguageCodes, CanonicalLanguageCodeTable)
{
    struct Case {
        const char* tag;
        const char* code;
    };
    const Case cases[] = {
        { "de", "de" },
        { "DE", "de" },
        { "  fr  ", "fr" },
        { "en-US", "en" },
        { "en_GB", "en" },
        { "pt-BR", "pt" },
        { "zh_CN", "zh_CN" },
        { "zh-cn", "zh_CN" },
        { "ZH_tw", "zh_TW" },
        { "zh-Hans", "zh_CN" },
        { "zh-Hant", "zh_TW" },
        { "zh-Hans-TW", "zh_CN" }, // the script decides before the region
        { "zh-Hant-CN", "zh_TW" },
        { "zh-HK", "zh_TW" },
        { "zh-MO", "zh_TW" },
        { "zh-Hant-HK", "zh_TW" },
        { "zh-SG", "zh_SG" }, // no rule maps it
        { "zh", "zh" },
        { "ja-JP", "ja" },
        { "sr-Latn-RS", "sr_Latn_RS" },
        { "ko-Kore-KR", "ko" },
        { "xx-YY", "xx_YY" },
        { "", "" },
        { "  ", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(kx::canonicalLanguageCode(QString::fromUtf8(c.tag)), QString::fromUtf8(c.code)) << c.tag;
}

TEST(LanguageCodes, FallbackChainTable)
{
    struct Case {
        const char* code;
        QStringList chain;
    };
    const Case cases[] = {
        { "en", { "en" } },
        { "de", { "de", "en" } },
        { "zh_CN", { "zh_CN", "zh", "en" } },
        { "zh-Hant-TW", { "zh-Hant-TW", "zh-Hant", "zh", "en" } },
        { "en_US", { "en_US", "en" } },
        { "", { "en" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(kx::languageFallbackChainFor(c.code), c.chain) << c.code;
}

TEST(LanguageCodes, FontFamilyTable)
{
    struct Case {
        const char* code;
        const char* family;
    };
    const Case cases[] = {
        { "zh_CN", "NotoSansSCSubsetUI" },
        { "zh", "NotoSansSCSubsetUI" },
        { "zh_TW", "NotoSansTCSubsetUI" },
        { "ja", "NotoSansJPSubsetUI" },
        { "ko", "NotoSansKRSubsetUI" },
        { "th", "NotoSansThaiUI" },
        { "hi", "NotoSansDevanagariUI" },
        { "en", "NotoSansUI" },
        { "ZH_CN", "NotoSansUI" }, // exact, case-sensitive
        { "zh-CN", "NotoSansUI" },
        { "", "NotoSansUI" },
    };
    I18nManager manager;
    for (const Case& c : cases)
        EXPECT_EQ(manager.fontFamilyForLanguage(c.code), QString::fromUtf8(c.family)) << c.code;
}

TEST(LanguageCodes, SupportedLanguagesInDisplayOrder)
{
    I18nManager manager;
    const QVariantList list = manager.supportedLanguages();
    QStringList codes;
    for (const QVariant& v : list)
        codes << v.toMap().value("code").toString();
    EXPECT_EQ(codes,
        (QStringList { "de", "en", "es", "fr", "hi", "id", "it", "pl", "pt", "ru", "th", "tr", "uk", "vi", "ja",
            "zh_CN", "zh_TW", "ko" }));
    EXPECT_EQ(list[14].toMap().value("nativeName").toString(), QString::fromUtf8("日本語"));
    EXPECT_EQ(list[16].toMap().value("nativeName").toString(), QString::fromUtf8("繁體中文"));
    EXPECT_EQ(list[4].toMap().value("nativeName").toString(), QString::fromUtf8("हिन्दी"));
    // A new list every call: changing one leaves the next untouched.
    QVariantList first = manager.supportedLanguages();
    first.clear();
    EXPECT_EQ(manager.supportedLanguages().size(), 18);
}

TEST(LanguageCodes, IsSupportedLocaleIsExact)
{
    for (const char* code : { "de", "en", "zh_CN", "zh_TW", "uk", "vi", "ko" })
        EXPECT_TRUE(I18nManager::isSupportedLocale(code)) << code;
    for (const char* code : { "", "EN", "zh", "zh-CN", "zh_cn", " de", "ar", "en_US" })
        EXPECT_FALSE(I18nManager::isSupportedLocale(code)) << code;
}
