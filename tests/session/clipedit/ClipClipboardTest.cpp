// Copy and paste through the controller's clipboard, within one project and across two real
// project folders (media migrated once, under its content-hash name), and the paste placement.
#include "../core/SessionFixture.h"

#include "project/storage/ClipAssetMigration.h"
#include "project/storage/PageStateJson.h"
#include "project/storage/ProjectFolders.h"
#include "session/ClipEditController.h"
#include "support/LogCapture.h"
#include "support/MediaFixtures.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <set>

namespace kx::test {
namespace {

namespace fs = std::filesystem;

std::set<std::string> filesUnder(const fs::path& dir)
{
    std::set<std::string> out;
    std::error_code ec;
    if (!fs::exists(dir, ec))
        return out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            out.insert(fs::relative(e.path(), dir).generic_string());
    return out;
}

class ClipClipboardTest : public SessionTest {
protected:
    TempDir dirB { "kx-session-b" };
    TempDir dirC { "kx-session-c" };

    ClipEditController& edit() { return *session->clipEditController(); }
    CommandStack& stack() { return *session->commandStack(); }

    // Opens a fresh project in `parent` with a main track of one 4 s slice.
    void openOther(const fs::path& parent)
    {
        session->closeProject();
        ASSERT_TRUE(createOpenProject(project(), parent));
        ProjectBuilder b(project(), 0);
        b.main({ 4 * kSecond });
        b.apply();
        session->rebuildUuidIndex();
        session->rebuildCompositionSnapshot();
    }

    // Project A: a main track and an overlay slice whose media lies in A's Asset folder.
    std::string openProjectWithAsset()
    {
        std::string asset;
        open([&](ProjectBuilder& b) {
            b.main({ 4 * kSecond });
            ClipSpec spec;
            spec.durationSec = 0.5;
            asset = importAssetIntoProject(project().directory(), makeClip(spec));
            VideoSlice s = makeVideoSlice("ov0", 0, kSecond);
            s.mediaInfo.imagePath = asset;
            b.page().videoTracks[1].items.push_back(s);
        });
        return asset;
    }
};

TEST_F(ClipClipboardTest, PasteIntoAnotherProjectCopiesTheAssetOnce)
{
    const std::string assetA = openProjectWithAsset();
    ASSERT_FALSE(assetA.empty());
    const fs::path projectA = project().directory();
    const std::set<std::string> filesA = filesUnder(projectA);
    QSignalSpy clipboardChanged(session.get(), &EditorSession::clipboardChanged);
    ASSERT_TRUE(edit().copyClip("ov0"));
    EXPECT_EQ(clipboardChanged.count(), 1);
    EXPECT_TRUE(session->canPasteClip());

    openOther(dirB.path());
    const fs::path projectB = project().directory();
    EXPECT_TRUE(session->canPasteClip()); // the clipboard outlives the project
    session->setPlayheadUs(kSecond);
    ASSERT_TRUE(edit().pasteClipAtPlayhead());

    const auto& overlay = page().videoTracks.at(1).items;
    ASSERT_EQ(overlay.size(), 1u);
    const VideoSlice& pasted = overlay[0];
    EXPECT_NE(pasted.uuid, "ov0");
    EXPECT_EQ(pasted.startTimeUs, kSecond);
    const fs::path expected = projectAssetDir(projectB) / fs::path(assetA).filename();
    EXPECT_EQ(fs::path(pasted.mediaInfo.imagePath), expected);
    EXPECT_EQ(fileSha256Hex(QString::fromStdString(expected.string())), fileSha256Hex(QString::fromStdString(assetA)));
    EXPECT_EQ(filesUnder(projectAssetDir(projectB)).size(), 1u);
    EXPECT_EQ(filesUnder(projectA), filesA); // the source project is untouched

    // A second paste copies nothing more and points at the same file.
    const auto stamp = fs::last_write_time(expected);
    session->setPlayheadUs(3 * kSecond);
    ASSERT_TRUE(edit().pasteClipAtPlayhead());
    EXPECT_EQ(filesUnder(projectAssetDir(projectB)).size(), 1u);
    EXPECT_EQ(fs::last_write_time(expected), stamp);
    ASSERT_EQ(page().videoTracks[1].items.size(), 2u);
    EXPECT_NE(page().videoTracks[1].items[0].uuid, page().videoTracks[1].items[1].uuid);
    // Undo removes the last paste only.
    stack().undo();
    EXPECT_EQ(page().videoTracks[1].items.size(), 1u);

    // The source file vanished: a paste into a third project is refused and copies nothing.
    fs::remove(assetA);
    openOther(dirC.path());
    const std::size_t undoBefore = stack().undoCount();
    LogCapture log;
    EXPECT_FALSE(edit().pasteClipAtPlayhead());
    EXPECT_TRUE(log.contains("migrateClipToProject: 1 asset(s) could not be copied"));
    EXPECT_TRUE(filesUnder(projectAssetDir(project().directory())).empty());
    EXPECT_EQ(stack().undoCount(), undoBefore);
    EXPECT_EQ(page().videoTracks.size(), 1u); // not even the overlay track was added
}

TEST_F(ClipClipboardTest, PasteIntoTheSameProjectCopiesNothing)
{
    const std::string asset = openProjectWithAsset();
    const std::set<std::string> before = filesUnder(project().directory());
    ASSERT_TRUE(edit().copyClip("ov0"));
    session->setPlayheadUs(2 * kSecond);
    LogCapture log;
    ASSERT_TRUE(edit().pasteClipAtPlayhead());
    EXPECT_FALSE(log.contains("paste: migrating clip assets"));
    ASSERT_EQ(page().videoTracks[1].items.size(), 2u);
    EXPECT_EQ(page().videoTracks[1].items[1].mediaInfo.imagePath, asset);
    EXPECT_EQ(page().videoTracks[1].items[1].laneIndex, 0); // [2 s, 3 s) is free on lane 0
    const std::set<std::string> after = filesUnder(project().directory());
    for (const std::string& f : before)
        EXPECT_TRUE(after.count(f)) << f;
    for (const std::string& f : after)
        EXPECT_TRUE(before.count(f) || f.rfind("Asset/", 0) != 0) << f; // no new asset
}

TEST_F(ClipClipboardTest, ALinkToTheSourceProjectCountsAsTheSameProject)
{
    const std::string asset = openProjectWithAsset();
    const fs::path projectA = project().directory();
    project().markModified();
    ASSERT_TRUE(project().save(false));
    ASSERT_TRUE(edit().copyClip("ov0"));
    session->closeProject();
    const fs::path link = dirB.path() / "link-to-a";
    std::error_code ec;
    fs::create_directory_symlink(projectA, link, ec);
    if (ec)
        GTEST_SKIP() << "no directory links here: " << ec.message();
    session->openProject(QString::fromStdString(link.string()));
    ASSERT_TRUE(project().isOpen());
    ASSERT_EQ(project().directory(), link);
    const std::set<std::string> before = filesUnder(projectAssetDir(projectA));
    session->setPlayheadUs(2 * kSecond);
    LogCapture log;
    ASSERT_TRUE(edit().pasteClipAtPlayhead());
    EXPECT_FALSE(log.contains("paste: migrating clip assets"));
    EXPECT_EQ(filesUnder(projectAssetDir(projectA)), before);
}

TEST_F(ClipClipboardTest, MainTrackPastePlacementAroundGaps)
{
    struct Case {
        std::int64_t playhead;
        std::int64_t expectedStart;
    };
    const Case cases[] = {
        { 2 * kSecond, 5 * kSecond }, // inside a clip: after it
        { 6 * kSecond, 5 * kSecond }, // inside the gap, nearer its start
        { 7 * kSecond, 8 * kSecond }, // nearer its end
        { 5 * kSecond, 5 * kSecond }, // on a boundary
        { 12 * kSecond, 8 * kSecond }, // beyond the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playhead);
        open([](ProjectBuilder& b) { b.main({ 5 * kSecond }).gap("g0", 3 * kSecond); });
        ASSERT_TRUE(edit().copyClip("m0"));
        session->setPlayheadUs(c.playhead);
        ASSERT_TRUE(edit().pasteClipAtPlayhead());
        const std::string pasted = session->selectedClipId().toStdString();
        const VideoSlice* s = session->findSlice(pasted);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->startTimeUs, c.expectedStart);
        EXPECT_TRUE(session->isMainTrackSlice(QString::fromStdString(pasted)));
        session = std::make_unique<EditorSession>(nullptr);
    }
}

TEST_F(ClipClipboardTest, MusicAndCaptionPasteFindTheirLanes)
{
    open([](ProjectBuilder& b) {
        b.main({ 10 * kSecond });
        b.music("a0", 0, 4 * kSecond).music("a1", 0, 4 * kSecond);
        b.page().audioTracks[0].items[1].laneIndex = 1;
        b.text("t0", 0, kSecond);
    });
    ASSERT_TRUE(edit().copyClip("a0"));
    session->setPlayheadUs(kSecond);
    ASSERT_TRUE(edit().pasteClipAtPlayhead());
    const MusicItem* m = session->findMusicItem(session->selectedClipId().toStdString());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->laneIndex, 2);
    EXPECT_EQ(m->startTimeUs, kSecond);
    EXPECT_TRUE(m->lanePinned);
    EXPECT_EQ(m->pinStartSec, 0); // pinned at its start only
    EXPECT_EQ(m->pinEndSec, SectionPin::kNone);

    ASSERT_TRUE(edit().copyClip("t0"));
    session->setPlayheadUs(5 * kSecond);
    ASSERT_TRUE(edit().pasteClipAtPlayhead());
    const SubtitleItem* t = session->findSubtitleItem(session->selectedClipId().toStdString());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->startTimeUs, 5 * kSecond);
    EXPECT_EQ(t->endTimeUs, 6 * kSecond);
    EXPECT_EQ(t->laneIndex, 0);
    EXPECT_EQ(stack().undoCount(), 2u);
}

TEST_F(ClipClipboardTest, RefusalsLeaveClipboardAndPageAlone)
{
    open([](ProjectBuilder& b) {
        b.main({ 4 * kSecond });
        VideoSlice mag = makeVideoSlice("mag", 0, kSecond);
        mag.mediaInfo.type = media_type::Magnifier;
        b.page().videoTracks[1].items.push_back(mag);
        b.music("a0", 0, kSecond);
        b.page().audioTracks[0].items[0].locked = true;
    });
    {
        LogCapture log;
        EXPECT_FALSE(edit().pasteClipAtPlayhead());
        EXPECT_TRUE(log.contains("pasteClipAtPlayhead: nothing to paste"));
    }
    struct Refusal {
        const char* uuid;
        const char* log;
    };
    const Refusal refusals[] = {
        { "a0", "copyClip: 'a0' is locked" },
        { "mag", "copyClip: 'mag' is not a copyable video/photo slice" },
        { "nope", "copyClip: 'nope' is not a copyable video/photo slice" },
    };
    for (const Refusal& r : refusals) {
        LogCapture log;
        EXPECT_FALSE(edit().copyClip(r.uuid));
        EXPECT_TRUE(log.contains(r.log)) << r.uuid;
        EXPECT_FALSE(session->canPasteClip());
    }
    // An empty main track refuses every kind.
    ASSERT_TRUE(edit().copyClip("m0"));
    page().videoTracks[0].items.clear();
    session->rebuildUuidIndex();
    LogCapture log;
    EXPECT_FALSE(edit().pasteClipAtPlayhead());
    EXPECT_TRUE(log.contains("pasteClipAtPlayhead: empty timeline"));
    EXPECT_EQ(stack().undoCount(), 0u);
}

TEST_F(ClipClipboardTest, FirstOverlayPasteAddsATrackInsideOneStep)
{
    open([](ProjectBuilder& b) {
        b.main({ 4 * kSecond });
        b.overlay("ov0", 0, kSecond);
    });
    ASSERT_TRUE(edit().copyClip("ov0"));
    page().videoTracks.resize(1); // only the main track left
    session->rebuildUuidIndex();
    session->setPlayheadUs(6 * kSecond); // beyond the main track: kept, no pin
    ASSERT_TRUE(edit().pasteClipAtPlayhead());
    ASSERT_EQ(page().videoTracks.size(), 2u);
    ASSERT_EQ(page().videoTracks[1].items.size(), 1u);
    EXPECT_EQ(page().videoTracks[1].items[0].startTimeUs, 6 * kSecond);
    EXPECT_EQ(page().videoTracks[1].items[0].pinStartSec, SectionPin::kNone);
    EXPECT_EQ(stack().undoCount(), 1u);
    EXPECT_EQ(stack().undoText(), "Paste clip");
    stack().undo();
    ASSERT_EQ(page().videoTracks.size(), 2u);
    EXPECT_TRUE(page().videoTracks[1].items.empty());
}

} // namespace
} // namespace kx::test
