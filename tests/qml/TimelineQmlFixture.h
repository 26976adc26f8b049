// A real editing session with a small project and the timeline view model over it, for the Qt
// Quick tests of the timeline (reached as the context property "timelineVM").
#pragma once

#include "../support/ProjectBuilder.h"

#include "session/EditorSession.h"
#include "ui/timeline/viewmodel/TimelineViewModel.h"

#include <QTemporaryDir>

#include <memory>

namespace kx::test {

class TimelineQmlFixture {
public:
    // Main track "m0", "m1"; overlay tracks "ov1" (one slice) and "ov2"; audio "a1" with one item;
    // text "s1" with two items.
    TimelineQmlFixture()
        : m_session(std::make_unique<EditorSession>(nullptr))
    {
        if (createOpenProject(*m_session->project(), m_dir.path().toStdString())) {
            ProjectBuilder b(*m_session->project(), 2);
            b.main({ 2 * kSecond, 3 * kSecond });
            b.overlay("o1", 0, kSecond);
            b.music("mu", 0, 2 * kSecond);
            b.text("t1", 0, kSecond).text("t2", kSecond, 2 * kSecond);
            b.apply();
            m_session->rebuildUuidIndex();
            m_session->rebuildCompositionSnapshot();
        }
        m_viewModel = std::make_unique<TimelineViewModel>(m_session.get());
    }
    ~TimelineQmlFixture()
    {
        m_viewModel.reset();
        m_session.reset();
    }

    TimelineViewModel* viewModel() const { return m_viewModel.get(); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<EditorSession> m_session;
    std::unique_ptr<TimelineViewModel> m_viewModel;
};

} // namespace kx::test
