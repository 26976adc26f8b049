#include "utils/i18n/I18nManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "utils/Paths.h"
#include "utils/i18n/LanguageCodes.h"
#include "utils/i18n/LanguagePack.h"

#include <QFile>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using kx::test::LogCapture;
using kx::test::TempDir;
using kx::test::writeFile;

namespace {

class I18nTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFile(m_dir / "en.pak",
            R"({"@language": "en", "button.ok": "OK", "button.cancel": "Cancel", "only.english": "English only",
                "help.text": "Read the User Guide or the user guide FAQ & more <here>", "help.link": "user guide",
                "help.empty": ""})");
        writeFile(m_dir / "de.pak", R"({"@language": "de", "button.ok": "Okay", "help.link": "Handbuch"})");
        writeFile(m_dir / "ja.pak", R"({"button.ok": "はい", "button.count": 3})");
        writeFile(m_dir / "fr.pak", "{ \"button.ok\": \"D'accord\""); // damaged
    }
    QString packDir() const { return kx::toQString(m_dir.path()); }

    TempDir m_dir;
};

} // namespace

TEST_F(I18nTest, StartsInEnglishBeforeInitialize)
{
    I18nManager manager;
    EXPECT_EQ(manager.language(), "en");
    EXPECT_EQ(manager.languageFallbackChain(), QStringList { "en" });
}

TEST_F(I18nTest, LanguageChoiceTable)
{
    // Only the test folder is searched, so languages without a usable pack there fail to load.
    struct Case {
        const char* name;
        QString languageOverride;
        QStringList system;
        QString expected;
    };
    const Case cases[] = {
        { "supported override", "de", { "ja-JP" }, "de" },
        { "override en wins over system", "en", { "de-DE" }, "en" },
        { "override whose pack is damaged runs in English", "fr", { "de-DE" }, "en" },
        { "override without a pack runs in English", "ko", { "de-DE" }, "en" },
        { "unsupported override follows the system", "xx", { "de-AT" }, "de" },
        { "empty override follows the system", "", { "ja-JP", "de-DE" }, "ja" },
        { "system candidates skip damaged packs", "", { "fr-FR", "de-DE" }, "de" },
        { "English system candidate decides", "", { "en-US", "de-DE" }, "en" },
        { "unsupported system languages are skipped", "", { "ar-EG", "sw", "de" }, "de" },
        { "no usable candidate gives English", "", { "ko-KR", "ar" }, "en" },
        { "no system languages", "", {}, "en" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        I18nManager manager;
        manager.initializeFromDirs(c.languageOverride, { packDir() }, c.system);
        EXPECT_EQ(manager.language(), c.expected);
        EXPECT_EQ(manager.tr("button.cancel"), "Cancel");
    }
}

TEST_F(I18nTest, DamagedPackFallsThroughToTheNextFolder)
{
    // The test folder's fr.pak is damaged; the built-in one is used instead.
    I18nManager manager;
    manager.initialize("fr", packDir(), {});
    EXPECT_EQ(manager.language(), "fr");
    EXPECT_EQ(manager.tr("button.ok"), "OK");
}

TEST_F(I18nTest, UnsupportedOverrideIsLogged)
{
    LogCapture log;
    I18nManager manager;
    manager.initializeFromDirs("Klingon", { packDir() }, {});
    EXPECT_EQ(
        log.count(spdlog::level::warn, "Ignoring unsupported UI language override 'Klingon'; following system locale"),
        1);
}

TEST_F(I18nTest, LookupOrderAndMissingKeys)
{
    I18nManager manager;
    manager.initialize("de", packDir(), {});
    ASSERT_EQ(manager.language(), "de");

    struct Case {
        const char* key;
        const char* fallback;
        const char* expected;
        bool warns;
    };
    const Case cases[] = {
        { "button.ok", "", "Okay", false }, // current pack
        { "button.cancel", "", "Cancel", false }, // English pack beside it
        { "only.english", "Fallback", "English only", false },
        { "help.empty", "Fallback", "", false }, // an empty text is a text
        { "no.such.key", "", "no.such.key", true }, { "no.such.key", "Input Title", "Input Title", true },
        { "BUTTON.OK", "", "BUTTON.OK", true }, // keys are case-sensitive
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(manager.tr(c.key, c.fallback), QString::fromUtf8(c.expected)) << c.key;
        const std::string warning = std::string("i18n key not found: '") + c.key + "' (lang=de)";
        EXPECT_EQ(log.count(spdlog::level::warn, warning), c.warns ? 1 : 0) << c.key;
        EXPECT_EQ(log.count(spdlog::level::warn, "i18n key not found"), c.warns ? 1 : 0) << c.key;
    }
    // String literals reach the pack lookup, not Qt's own translation function.
    EXPECT_EQ(manager.tr("button.ok", "x"), "Okay");
    EXPECT_EQ(manager.tr("button.ok"), "Okay");
}

TEST_F(I18nTest, NonStringEntriesAreSkipped)
{
    I18nManager manager;
    manager.initialize("ja", packDir(), {});
    ASSERT_EQ(manager.language(), "ja");
    EXPECT_EQ(manager.tr("button.ok"), QString::fromUtf8("はい"));
    EXPECT_EQ(manager.tr("button.count"), "button.count");
    EXPECT_EQ(manager.tr("@language", "meta"), "meta");
}

TEST_F(I18nTest, TrLinkifyTable)
{
    writeFile(m_dir / "en.pak",
        R"({"msg.plain": "Read the User Guide or the user guide FAQ & more <here>", "link.guide": "user guide",
            "link.none": "manual", "link.empty": "", "msg.quote": "Say \"hi\" to Support", "link.support": "SUPPORT",
            "msg.unicode": "Öffne das ÄNDERUNGSPROTOKOLL hier", "link.unicode": "änderungsprotokoll"})");
    I18nManager manager;
    manager.initialize("en", packDir(), {});
    struct Case {
        const char* key;
        const char* linkKey;
        const char* url;
        const char* expected;
    };
    const Case cases[] = {
        { "msg.plain", "link.guide", "https://kx.example/guide?a=1&b=2",
            "Read the <a href=\"https://kx.example/guide?a=1&b=2\">User Guide</a> or the user guide FAQ &amp; more "
            "&lt;here&gt;" },
        { "msg.plain", "link.none", "https://x", "Read the User Guide or the user guide FAQ &amp; more &lt;here&gt;" },
        { "msg.plain", "link.empty", "https://x", "Read the User Guide or the user guide FAQ &amp; more &lt;here&gt;" },
        { "msg.quote", "link.support", "u", "Say &quot;hi&quot; to <a href=\"u\">Support</a>" },
        { "msg.unicode", "link.unicode", "u", "Öffne das <a href=\"u\">ÄNDERUNGSPROTOKOLL</a> hier" },
        // A missing link key translates to the key itself, which does not occur.
        { "msg.quote", "missing.link", "u", "Say &quot;hi&quot; to Support" },
        { "missing.msg", "missing.msg", "%2", "<a href=\"%2\">missing.msg</a>" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(manager.trLinkify(c.key, c.linkKey, c.url).toStdString(), c.expected) << c.key << " " << c.linkKey;
}

TEST_F(I18nTest, FallbackChainOfCurrentLanguage)
{
    I18nManager manager;
    manager.initialize("de", packDir(), {});
    EXPECT_EQ(manager.languageFallbackChain(), (QStringList { "de", "en" }));
    EXPECT_EQ(manager.languageFallbackChain("zh_TW"), (QStringList { "zh_TW", "zh", "en" }));
}

TEST_F(I18nTest, PacksInTheOverrideFolderComeFirstThenBuiltIn)
{
    // Only German in the folder: English comes from the built-in packs.
    TempDir other;
    writeFile(other / "de.pak", R"({"button.ok": "Okay"})");
    I18nManager manager;
    manager.initialize("de", kx::toQString(other.path()), {});
    EXPECT_EQ(manager.language(), "de");
    EXPECT_EQ(manager.tr("button.ok"), "Okay");
    EXPECT_EQ(manager.tr("button.cancel"), "Cancel");
}

TEST(I18nBuiltinPacks, EveryLanguageHasABuiltInPack)
{
    for (const auto& language : kx::kSupportedLanguages) {
        const QString code = QString::fromUtf8(language.code);
        QFile file(QStringLiteral(":/kx/lang/%1.pak").arg(code));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << language.code;
        const auto parsed = kx::parseLanguagePack(file.readAll());
        ASSERT_TRUE(parsed.table) << language.code << ": " << parsed.error.toStdString();
        EXPECT_EQ(parsed.skippedEntries, 0) << language.code;
    }
}

TEST(I18nBuiltinPacks, EnglishPackHoldsQuotedTexts)
{
    QFile file(":/kx/lang/en.pak");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto parsed = kx::parseLanguagePack(file.readAll());
    ASSERT_TRUE(parsed.table);
    const kx::LanguageTable& en = *parsed.table;
    EXPECT_GT(en.size(), 1000);
    EXPECT_EQ(en.value("message.input_title"), "Input Title");
    EXPECT_EQ(en.value("message.clip_copied"), "Copied to clipboard");
    EXPECT_EQ(en.value("settings.language.restart_hint"), "To change language, you need to restart KX.");
    EXPECT_EQ(en.value("voice_switch.duration_limit"), "Clip must be no more than\n15 minutes to apply\nCharacter.");
    EXPECT_EQ(en.value("message.zoom_to_fit"), "Zoom to Fit (\\)");
    for (auto it = en.begin(); it != en.end(); ++it)
        EXPECT_FALSE(it.key().startsWith("setup.")) << it.key().toStdString();
}

TEST(I18nBuiltinPacks, SystemLanguageChoiceWithBuiltInPacksOnly)
{
    // A language whose pack holds no texts yet still loads and shows English texts.
    TempDir empty;
    I18nManager manager;
    manager.initialize("", kx::toQString(empty.path()), { "vi-VN" });
    EXPECT_EQ(manager.language(), "vi");
    EXPECT_EQ(manager.tr("button.cancel"), "Cancel");
}

TEST(LanguagePack, ParseTable)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        bool ok;
        int texts;
        int skipped;
    };
    const Case cases[] = {
        { "empty object", "{}", true, 0, 0 },
        { "texts and meta", R"({"@language":"de","a.b":"x","c":"y"})", true, 2, 0 },
        { "non-string values", R"({"a":1,"b":null,"c":{"d":"e"},"f":"g"})", true, 1, 3 },
        { "utf-8", "{\"k\":\"\xe6\x97\xa5\xe6\x9c\xac\"}", true, 1, 0 },
        { "BOM-less array", "[\"a\"]", false, 0, 0 },
        { "string", "\"a\"", false, 0, 0 },
        { "empty", "", false, 0, 0 },
        { "truncated", R"({"a":"b)", false, 0, 0 },
        { "invalid utf-8", "{\"k\":\"\xff\"}", false, 0, 0 },
        { "trailing garbage", R"({"a":"b"} x)", false, 0, 0 },
        { "deep nesting", QByteArray(100000, '['), false, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = kx::parseLanguagePack(c.bytes);
        EXPECT_EQ(parsed.table.has_value(), c.ok) << parsed.error.toStdString();
        if (parsed.table) {
            EXPECT_EQ(parsed.table->size(), c.texts);
            EXPECT_EQ(parsed.skippedEntries, c.skipped);
        } else {
            EXPECT_FALSE(parsed.error.isEmpty());
        }
    }
}

TEST(LanguagePack, SearchDirsFromProgramFolder)
{
    const QStringList dirs = kx::languagePackSearchDirs("/opt/kx/build/bin", "/custom");
    EXPECT_EQ(dirs,
        (QStringList { "/custom", "/opt/kx/build/bin/resources/lang", "/opt/kx/build/resources/lang",
            "/opt/kx/resources/lang", "/opt/resources/lang", ":/kx/lang" }));
    EXPECT_EQ(kx::languagePackSearchDirs("", ""), QStringList { ":/kx/lang" });
}
