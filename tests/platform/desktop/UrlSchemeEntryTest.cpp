// The kx URL scheme's desktop entry and default handler: quoting of the program path, the
// mimeapps.list edit and the compare-before-write registration.
#include "platform/desktop/UrlSchemeEntry.h"
#include "support/TempDir.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using namespace kx::platform;

QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(UrlSchemeEntry, QuotesExecArgumentsPerTheDesktopEntryRules)
{
    struct Case {
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        { "/opt/kx/kx_editor", R"("/opt/kx/kx_editor")" },
        { "/home/a b/kx", R"("/home/a b/kx")" },
        // '"', '`', '$' and '\' get a backslash inside the quotes; the string escape doubles backslashes.
        { "/x/\"q\"/kx", R"("/x/\\"q\\"/kx")" },
        { "/x/$HOME/`id`", R"("/x/\\$HOME/\\`id\\`")" },
        { "/x/a\\b", R"("/x/a\\\\b")" },
        // A field code in a path must not reach the launcher.
        { "/x/100%u/kx", R"("/x/100%%u/kx")" },
        { "/x/line\nbreak", R"("/x/line\nbreak")" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(quoteDesktopExecArgument(QString::fromUtf8(c.path)).toStdString(), c.expected) << c.path;
    const QString entry = urlSchemeDesktopEntry(QStringLiteral("/opt/kx/kx_editor"));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=\"/opt/kx/kx_editor\" %u\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nMimeType=x-scheme-handler/kx;\n")));
    EXPECT_FALSE(entry.contains(QLatin1Char('\r')));
}

TEST(UrlSchemeEntry, SetsTheSchemeDefaultAndKeepsEveryOtherLine)
{
    struct Case {
        const char* name;
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        { "empty file", "", "[Default Applications]\nx-scheme-handler/kx=kx-editor.desktop\n" },
        { "other group only", "[Added Associations]\ntext/plain=a.desktop\n",
            "[Added Associations]\ntext/plain=a.desktop\n\n[Default "
            "Applications]\nx-scheme-handler/kx=kx-editor.desktop\n" },
        { "replaces another handler",
            "[Default Applications]\nx-scheme-handler/kx=other.desktop\ntext/html=b.desktop\n",
            "[Default Applications]\nx-scheme-handler/kx=kx-editor.desktop\ntext/html=b.desktop\n" },
        { "added to the group before the next",
            "[Default Applications]\ntext/html=b.desktop\n\n[Removed Associations]\nx-scheme-handler/kx=z.desktop\n",
            "[Default Applications]\ntext/html=b.desktop\nx-scheme-handler/kx=kx-editor.desktop\n\n[Removed "
            "Associations]\nx-scheme-handler/kx=z.desktop\n" },
    };
    for (const Case& c : cases) {
        const QString out = withSchemeDefault(QString::fromUtf8(c.before));
        EXPECT_EQ(out.toStdString(), c.after) << c.name;
        EXPECT_EQ(schemeDefaultOf(out), QStringLiteral("kx-editor.desktop")) << c.name;
    }
    // A key of another group is not the default.
    EXPECT_TRUE(
        schemeDefaultOf(QStringLiteral("[Added Associations]\nx-scheme-handler/kx=kx-editor.desktop\n")).isEmpty());
}

TEST(UrlSchemeEntry, WritesOnceAndRewritesWhenTheProgramMoves)
{
    kx::test::TempDir dir("kx-urlscheme");
    const QString data = QString::fromStdString((dir / "data").string());
    const QString config = QString::fromStdString((dir / "config").string());
    const QString desktop = data + QStringLiteral("/applications/kx-editor.desktop");
    const QString mimeapps = config + QStringLiteral("/mimeapps.list");
    kx::test::writeFile(dir / "config" / "mimeapps.list", "[Default Applications]\ntext/html=b.desktop\n");

    EXPECT_EQ(registerUrlScheme(QStringLiteral("/a/kx_editor"), data, config).outcome, UrlSchemeOutcome::Written);
    EXPECT_TRUE(readAll(desktop).contains(QStringLiteral("Exec=\"/a/kx_editor\" %u")));
    EXPECT_TRUE(readAll(mimeapps).contains(QStringLiteral("text/html=b.desktop")));
    const QDateTime written = QFileInfo(desktop).lastModified();

    // Same program: nothing is written.
    QFile::setPermissions(desktop, QFileDevice::ReadOwner);
    EXPECT_EQ(registerUrlScheme(QStringLiteral("/a/kx_editor"), data, config).outcome, UrlSchemeOutcome::Unchanged);
    EXPECT_EQ(QFileInfo(desktop).lastModified(), written);
    QFile::setPermissions(desktop, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // Moved program: the entry is rewritten; a handler changed by the user is set back.
    EXPECT_EQ(registerUrlScheme(QStringLiteral("/b/kx_editor"), data, config).outcome, UrlSchemeOutcome::Written);
    EXPECT_TRUE(readAll(desktop).contains(QStringLiteral("Exec=\"/b/kx_editor\" %u")));
    kx::test::writeFile(dir / "config" / "mimeapps.list", "[Default Applications]\nx-scheme-handler/kx=x.desktop\n");
    EXPECT_EQ(registerUrlScheme(QStringLiteral("/b/kx_editor"), data, config).outcome, UrlSchemeOutcome::Written);
    EXPECT_EQ(schemeDefaultOf(readAll(mimeapps)), QStringLiteral("kx-editor.desktop"));
}

TEST(UrlSchemeEntry, ReportsAFolderThatCannotBeWritten)
{
    kx::test::TempDir dir("kx-urlscheme");
    kx::test::writeFile(dir / "blocked", "a file where a folder should be");
    const QString blocked = QString::fromStdString((dir / "blocked").string());
    const UrlSchemeResult r = registerUrlScheme(QStringLiteral("/a/kx"), blocked, blocked);
    EXPECT_EQ(r.outcome, UrlSchemeOutcome::Failed);
    EXPECT_FALSE(r.error.isEmpty());
}

} // namespace
