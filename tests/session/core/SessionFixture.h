#pragma once
// A session over a real project created in a temporary folder.
#include "support/ProjectBuilder.h"
#include "support/TempDir.h"

#include "editor/CommandStack.h"
#include "project/project/Project.h"
#include "session/EditorSession.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

namespace kx::test {

class SessionTest : public ::testing::Test {
protected:
    TempDir dir { "kx-session" };
    std::unique_ptr<EditorSession> session = std::make_unique<EditorSession>(nullptr);

    Project& project() { return *session->project(); }
    PageState& page() { return project().currentState(); }

    // Creates the project, fills it through the builder and brings index and snapshot up to date.
    template <typename Fill> void open(Fill fill)
    {
        ASSERT_TRUE(createOpenProject(project(), dir.path()));
        ProjectBuilder b(project());
        fill(b);
        b.apply();
        session->rebuildUuidIndex();
        session->rebuildCompositionSnapshot();
    }

    // Lets the posted rebuilds run.
    static void spin()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
};

} // namespace kx::test
