#pragma once
// A session over a real project in a temporary folder, and a recorder of what
// QAbstractItemModelTester reports about a model.
#include "support/ProjectBuilder.h"
#include "support/TempDir.h"

#include "project/project/Project.h"
#include "session/ClipEditController.h"
#include "session/EditorSession.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

namespace kx::test {

// Collects the model tester's complaints (it reports them as warnings of its logging category).
class ModelTesterLog {
public:
    ModelTesterLog() { s_failures.clear(), m_previous = qInstallMessageHandler(&handler); }
    ~ModelTesterLog() { qInstallMessageHandler(m_previous); }
    static QStringList failures() { return s_failures; }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type >= QtWarningMsg && context.category && QByteArray(context.category).contains("modeltest"))
            s_failures.push_back(message);
    }
    static inline QStringList s_failures;
    QtMessageHandler m_previous = nullptr;
};

class TimelineTest : public ::testing::Test {
protected:
    TempDir dir { "kx-timeline" };
    std::unique_ptr<EditorSession> session = std::make_unique<EditorSession>(nullptr);
    ModelTesterLog testerLog;

    Project& project() { return *session->project(); }
    PageState& page() { return project().currentState(); }
    ClipEditController& edit() { return *session->clipEditController(); }

    template <typename Fill> void open(Fill fill, int overlayTracks = 1)
    {
        ASSERT_TRUE(createOpenProject(project(), dir.path()));
        ProjectBuilder b(project(), overlayTracks);
        fill(b);
        b.apply();
        session->rebuildUuidIndex();
        session->rebuildCompositionSnapshot();
    }

    static void spin()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    static std::unique_ptr<QAbstractItemModelTester> watch(QAbstractItemModel* model)
    {
        return std::make_unique<QAbstractItemModelTester>(
            model, QAbstractItemModelTester::FailureReportingMode::Warning);
    }
};

// The roles of the dataChanged emissions a spy recorded, one list per emission.
inline std::vector<std::pair<std::pair<int, int>, QList<int>>> changes(const QSignalSpy& spy)
{
    std::vector<std::pair<std::pair<int, int>, QList<int>>> out;
    for (const QList<QVariant>& args : spy)
        out.push_back(
            { { args.at(0).toModelIndex().row(), args.at(1).toModelIndex().row() }, args.at(2).value<QList<int>>() });
    return out;
}

} // namespace kx::test
