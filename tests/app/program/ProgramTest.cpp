// kx_editor as a child process under the test display: its start-up road, its exit codes, its
// window and the hand-over between two starts.
#include "EditorProcess.h"

#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using kx::test::EditorProcess;

// Index of the first log line holding `text` (-1 when none).
int lineOf(const std::vector<std::string>& lines, const std::string& text)
{
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(text) != std::string::npos)
            return static_cast<int>(i);
    }
    return -1;
}

TEST(Program, StartsInOrderAndQuitsCleanly)
{
    EditorProcess editor;
    editor.env().insert(QStringLiteral("KX_TEST_CLOSE_AFTER_MS"), QStringLiteral("300"));
    editor.start();
    ASSERT_EQ(editor.waitForExit(), 0) << editor.output().toStdString();
    const auto lines = editor.logLines();
    const char* const inOrder[] = {
        "---------- Starting KX Editor ",
        "[GL] startup check: vendor=",
        "[startup] boot: ViewModels ready at +",
        "SingleInstanceServer: listening on",
        "[startup] T0→T4 total startup: ",
        "[main] enter event loop",
        "[startup] T5 first frame swapped: ",
        "[main] lastWindowClosed (quitOnLastWindowClosed=true)",
        "[shutdownPlayback] enter",
        "[shutdownPlayback] done",
        "[main] event loop returned rc=0",
        "---------- KX Editor exited ----------",
        "[~CompositionRoot] enter",
        "[~CompositionRoot] mixer torn down, dtor done",
        // The session goes after the mixer let go of it.
        "ThumbnailAtlasRegistry: shutdown complete",
    };
    int previous = -1;
    for (const char* text : inOrder) {
        const int at = lineOf(lines, text);
        EXPECT_GT(at, previous) << text;
        previous = std::max(previous, at);
    }
    EXPECT_EQ(editor.logCount("capability=Ok"), 1);
    EXPECT_EQ(editor.logCount("AudioMixer: SDL device opened"), 1);
    EXPECT_EQ(editor.logCount("[shutdown-watchdog]"), 0);
    // Closing hid the window: the session's background work was paused.
    EXPECT_GE(editor.logCount("EditorSession: background activity paused -> true"), 1);

    // The boot stages in their fixed order.
    std::vector<std::string> stages;
    for (const std::string& line : lines) {
        const auto at = line.find("[boot] ");
        if (at != std::string::npos && line.size() > 6 && line.compare(line.size() - 6, 6, " begin") == 0)
            stages.push_back(line.substr(at + 7, line.size() - at - 13));
    }
    const std::vector<std::string> expected { "types", "i18n", "shaders", "foundation", "session", "ai", "audio",
        "viewModels", "singletons", "providers", "context", "initialProperties", "load", "postLoad" };
    EXPECT_EQ(stages, expected);

    // The URL scheme was registered for the new user; a second start finds it unchanged.
    EXPECT_TRUE(QFile::exists(
        QString::fromStdString((editor.home() / ".local/share/applications/kx-editor.desktop").string())));
    EXPECT_EQ(editor.logCount("registered kx:// url protocol -> "), 1);
    editor.start();
    ASSERT_EQ(editor.waitForExit(), 0);
    EXPECT_EQ(editor.logCount("registered kx:// url protocol -> "), 1);
    EXPECT_EQ(editor.logCount("---------- Starting KX Editor "), 2);
}

TEST(Program, ExitCodes)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> env;
        int code;
        const char* logged; // null: nothing in the log
        const char* absent;
    };
    const Case cases[] = {
        { "audio cannot start", { { "SDL_AUDIODRIVER", "nonexistent" } }, 1, nullptr, nullptr },
        { "window cannot load", { { "KX_TEST_MAIN_URL", "file:///nonexistent-kx/Main.qml" } }, -1,
            "QQmlApplicationEngine produced no root objects", "[boot] postLoad begin" },
        { "teardown hangs", { { "KX_TEST_CLOSE_AFTER_MS", "200" }, { "KX_TEST_TEARDOWN_SLEEP_MS", "2000" } }, 0,
            "[shutdown-watchdog] 1.5s elapsed without exec() return -- forcing process exit",
            "[~CompositionRoot] enter" },
    };
    for (const Case& c : cases) {
        EditorProcess editor;
        for (const auto& [k, v] : c.env)
            editor.env().insert(QString::fromLatin1(k), QString::fromLatin1(v));
        editor.start();
        EXPECT_EQ(editor.waitForExit(), c.code) << c.name << "\n" << editor.output().toStdString();
        if (c.logged) {
            EXPECT_EQ(editor.logCount(c.logged), 1) << c.name;
        } else {
            EXPECT_EQ(editor.log(), "") << c.name; // ends before the log opens
        }
        if (c.absent) {
            EXPECT_EQ(editor.logCount(c.absent), 0) << c.name;
        }
    }
}

TEST(Program, WindowShowsTitleAndPreviewLetterbox)
{
    EditorProcess editor;
    const QString png = QString::fromStdString((editor.home() / "window.png").string());
    editor.start({ QStringLiteral("--smoke-test"), png });
    ASSERT_EQ(editor.waitForExit(), 0) << editor.output().toStdString();
    EXPECT_TRUE(editor.output().contains(QStringLiteral("title=1")));
    const QImage image(png);
    ASSERT_EQ(image.size(), QSize(1280, 800));
    // The preview sits at (512, 80) - (960, 784), right of the library panel; its 16:9 canvas leaves
    // bands of the letterbox colour above and below, the empty canvas itself is black.
    const QColor band = image.pixelColor(736, 110);
    EXPECT_NEAR(band.red(), 28, 4);
    EXPECT_NEAR(band.green(), 30, 4);
    EXPECT_NEAR(band.blue(), 33, 4);
    const QColor canvas = image.pixelColor(736, 420);
    EXPECT_LE(canvas.red() + canvas.green() + canvas.blue(), 6);
}

TEST(Program, SecondStartHandsItsPayloadOverAndExits)
{
    EditorProcess first;
    first.start();
    ASSERT_TRUE(first.waitForLog("[main] enter event loop")) << first.output().toStdString();

    // Same user, same instance folder.
    EditorProcess second;
    second.env() = first.env();
    second.start({ QStringLiteral("kx://open?id=7") });
    EXPECT_EQ(second.waitForExit(), 0) << second.output().toStdString();
    EXPECT_FALSE(second.output().contains(QStringLiteral("Starting KX Editor")));
    EXPECT_TRUE(first.waitForLog("[main] dropping payload 'kx://open?id=7': HomeViewModel unavailable"));
    EXPECT_EQ(first.logCount("SingleInstanceServer: received payload 'kx://open?id=7'"), 1);

    // Without a payload the second start only raises the window.
    second.start();
    EXPECT_EQ(second.waitForExit(), 0);
    first.terminate();
}

} // namespace
