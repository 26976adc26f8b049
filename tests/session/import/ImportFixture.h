#pragma once
// A session with real preferences over a project in a temporary folder, and helpers that wait
// for the import jobs.
#include "support/MediaFixtures.h"
#include "support/ProjectBuilder.h"
#include "support/TempDir.h"

#include "app/config/AppPreferences.h"
#include "editor/CommandStack.h"
#include "project/project/Project.h"
#include "project/storage/ProjectFolders.h"
#include "session/EditorSession.h"
#include "session/ImportController.h"
#include "session/ImportProgressTracker.h"
#include "utils/Paths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <memory>

namespace kx::test {

class ImportTest : public ::testing::Test {
protected:
    TempDir dir { "kx-import" };
    TempDir prefsDir { "kx-import-prefs" };
    std::unique_ptr<AppPreferences> prefs = std::make_unique<AppPreferences>(prefsDir.path());
    std::unique_ptr<EditorSession> session = std::make_unique<EditorSession>(prefs.get());

    void TearDown() override
    {
        session.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    ImportController& importer() { return *session->importController(); }
    ImportProgressTracker& tracker() { return *session->importProgressTracker(); }
    Project& project() { return *session->project(); }
    PageState& page() { return project().currentState(); }
    CommandStack& stack() { return *session->commandStack(); }
    std::filesystem::path assetDir() { return projectAssetDir(project().directory()); }

    template <typename Fill> void open(Fill fill, MainTrackPolicy policy = MainTrackPolicy::Quick)
    {
        ASSERT_TRUE(createOpenProject(project(), dir.path()));
        ProjectBuilder b(project());
        fill(b);
        b.apply();
        project().setMainTrackPolicy(policy);
        session->rebuildUuidIndex();
        session->rebuildCompositionSnapshot();
    }
    void openEmpty()
    {
        open([](ProjectBuilder&) {});
    }

    template <typename Pred> static bool waitFor(Pred pred, int timeoutMs = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (!pred()) {
            if (t.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }
    // Waits until no import job runs or waits.
    bool waitIdle()
    {
        return waitFor([&] { return importer().runningImportJobs() == 0 && importer().queuedImportJobs() == 0; });
    }

    void undoAll()
    {
        while (stack().canUndo())
            stack().undo();
    }
    const VideoSlice* slice(const QString& uuid) { return project().findVideoSlice(uuid.toStdString()); }
    std::vector<std::string> mainUuids()
    {
        std::vector<std::string> out;
        for (const VideoSlice& s : page().videoTracks.front().items)
            out.push_back(s.uuid);
        return out;
    }
    // (uuid, start, length, gap) of the main track, for before/after comparisons.
    std::vector<std::tuple<std::string, std::int64_t, std::int64_t, bool>> mainLayout()
    {
        std::vector<std::tuple<std::string, std::int64_t, std::int64_t, bool>> out;
        std::vector<VideoSlice> items = page().videoTracks.front().items;
        std::stable_sort(items.begin(), items.end(),
            [](const VideoSlice& a, const VideoSlice& b) { return a.startTimeUs < b.startTimeUs; });
        for (const VideoSlice& s : items)
            out.emplace_back(s.isGap ? std::string("<gap>") : s.uuid, s.startTimeUs, s.displayDurationUs, s.isGap);
        return out;
    }

    static QString q(const std::filesystem::path& p) { return toQString(p); }

    // A small H.264 clip of `seconds` (cached by recipe).
    static std::filesystem::path clip(double seconds = 1.0, int rotation = 0, int width = 320, int height = 240)
    {
        ClipSpec spec;
        spec.durationSec = seconds;
        spec.rotation = rotation;
        spec.width = width;
        spec.height = height;
        return makeClip(spec);
    }
};

} // namespace kx::test
