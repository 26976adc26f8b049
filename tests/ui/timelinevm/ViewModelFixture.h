#pragma once
// A timeline view model over a real session, project, playback controller, drag controller and
// preferences kept in a temporary folder.
#include "support/ProjectBuilder.h"
#include "support/TempDir.h"

#include "app/config/AppPreferences.h"
#include "editor/CommandStack.h"
#include "project/project/Project.h"
#include "session/EditorSession.h"
#include "ui/timeline/viewmodel/TimelineViewModel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

namespace kx::test {

// Runs the event loop until `done` holds or `timeoutMs` passes; whether it held.
template <typename Pred> bool waitUntil(Pred done, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

class ViewModelTest : public ::testing::Test {
protected:
    TempDir prefsDir { "kx-tlvm-prefs" };
    TempDir dir { "kx-tlvm" };
    std::unique_ptr<AppPreferences> prefs = std::make_unique<AppPreferences>(prefsDir.path());
    std::unique_ptr<EditorSession> session = std::make_unique<EditorSession>(prefs.get());
    std::unique_ptr<TimelineViewModel> vm;

    void TearDown() override
    {
        vm.reset();
        session.reset();
    }

    Project& project() { return *session->project(); }
    PageState& page() { return project().currentState(); }

    // Opens the project filled by `fill`, then makes the view model.
    template <typename Fill> void open(Fill fill, int overlayTracks = 1)
    {
        ASSERT_TRUE(createOpenProject(project(), dir.path()));
        ProjectBuilder b(project(), overlayTracks);
        fill(b);
        b.apply();
        session->rebuildUuidIndex();
        session->rebuildCompositionSnapshot();
        vm = std::make_unique<TimelineViewModel>(session.get());
        spin();
    }

    static void spin()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
};

} // namespace kx::test
