#pragma once
// A session with its lifecycle object, short auto-save timers and a private cache folder for the
// recovery files.
#include "support/ProjectBuilder.h"
#include "support/TempDir.h"

#include "project/project/Project.h"
#include "session/EditorSession.h"
#include "session/SessionProjectLifecycle.h"
#include "utils/Paths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

namespace kx::test {

class LifecycleTest : public ::testing::Test {
protected:
    TempDir dir { "kx-lifecycle" };
    TempDir cache { "kx-lifecycle-cache" };
    std::unique_ptr<EditorSession> session;
    SessionProjectLifecycle* life = nullptr;

    void SetUp() override
    {
        qputenv("XDG_CACHE_HOME", toQString(cache.path()).toUtf8());
        session = std::make_unique<EditorSession>(nullptr);
        life = SessionProjectLifecycle::of(session.get());
        ASSERT_NE(life, nullptr);
        life->setAutoSaveTimings({ 30, 150, 100000 });
    }
    void TearDown() override { session.reset(); }

    Project& project() { return *session->project(); }

    // A project on disk filled by `fill`, saved and closed; returns its folder.
    template <typename Fill> std::filesystem::path makeProjectOnDisk(Fill fill)
    {
        Project p;
        EXPECT_TRUE(createOpenProject(p, dir.path()));
        ProjectBuilder b(p);
        fill(b);
        b.applyAsEdit();
        EXPECT_TRUE(p.save(false));
        const std::filesystem::path folder = p.directory();
        EXPECT_TRUE(p.close());
        return folder;
    }

    // Runs the event loop until pred holds or timeoutMs passed.
    template <typename Pred> static bool waitFor(Pred pred, int timeoutMs = 5000)
    {
        QElapsedTimer t;
        t.start();
        while (!pred()) {
            if (t.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }
};

} // namespace kx::test
