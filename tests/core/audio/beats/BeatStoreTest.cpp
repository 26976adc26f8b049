// The beat store: content keys, drafts inside and outside the project folder, seeding from the
// library in the background, results that arrive after a project switch, merging by range.
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include "core/audio/beats/BeatStore.h"
#include "project/model/MusicItem.h"
#include "project/model/PageState.h"
#include "project/storage/BeatFile.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <unistd.h>

namespace kx {
namespace {

namespace fs = std::filesystem;
using beats::BeatFile;

MusicItem musicAt(const fs::path& path, AudioType type = AudioType::Normal)
{
    MusicItem item;
    item.uuid = "item-" + path.filename().string();
    item.path = path.string();
    item.mType = toInt(type);
    return item;
}

// Lets every seeding task finish and delivers their queued results.
void settle()
{
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

BeatFile manualBeats(std::vector<double> list)
{
    BeatFile b;
    b.manual = std::move(list);
    return b;
}

struct StoreFixture : ::testing::Test {
    test::TempDir root { "kx-beatstore" };
    fs::path library = root / "library";
    fs::path projectA = root / "projA";
    fs::path projectB = root / "projB";
    fs::path outside = root / "media";

    void SetUp() override
    {
        fs::create_directories(projectA);
        fs::create_directories(projectB);
        fs::create_directories(outside);
    }
    fs::path audio(const fs::path& folder, const std::string& name, const std::string& bytes = "ID3 song bytes")
    {
        const fs::path p = folder / name;
        test::writeFile(p, bytes);
        return p;
    }
};

TEST_F(StoreFixture, FileMd5IsTheContentKeyAndIsCached)
{
    const fs::path f = audio(outside, "abc.mp3", "abc");
    EXPECT_EQ(BeatStore::fileMd5(f), "900150983cd24fb0d6963f7d28e17f72");
    // Same size and write time: the cached digest is returned without reading the file again.
    const auto stamp = fs::last_write_time(f);
    test::writeFile(f, "xyz");
    fs::last_write_time(f, stamp);
    EXPECT_EQ(BeatStore::fileMd5(f), "900150983cd24fb0d6963f7d28e17f72");
    fs::last_write_time(f, stamp + std::chrono::seconds(5));
    EXPECT_EQ(BeatStore::fileMd5(f), "d16fb36f0911f878998c136191af705e");

    test::LogCapture log;
    EXPECT_TRUE(BeatStore::fileMd5(outside / "missing.mp3").isEmpty());
    EXPECT_TRUE(log.lines().empty()); // a missing file is silent
    EXPECT_TRUE(BeatStore::fileMd5(outside).isEmpty()); // a folder has no size
    EXPECT_TRUE(log.lines().empty());
    if (::geteuid() != 0) { // root reads any file
        const fs::path locked = audio(outside, "locked.mp3", "locked");
        fs::permissions(locked, fs::perms::none);
        EXPECT_TRUE(BeatStore::fileMd5(locked).isEmpty());
        EXPECT_TRUE(log.contains("[warning] BeatStore: cannot read '" + locked.string() + "' for hashing"));
        fs::permissions(locked, fs::perms::owner_all);
    }
}

TEST_F(StoreFixture, DraftsInsideAndOutsideTheProject)
{
    BeatStore store(nullptr, library);
    const fs::path inside = audio(projectA / "music", "song.mp3");
    const fs::path elsewhere = audio(outside, "other.mp3");
    QSignalSpy changed(&store, &BeatStore::beatsChanged);

    test::LogCapture log;
    EXPECT_FALSE(store.saveDraft(inside.string(), manualBeats({ 1.0 })));
    EXPECT_TRUE(log.contains("[error] BeatStore::saveDraft: no project or audio path"));
    EXPECT_TRUE(store.beatsFor(inside.string()) == BeatFile {});

    store.setProjectDir(projectA);
    ASSERT_TRUE(store.saveDraft(inside.string(), manualBeats({ 1.0, 2.0 })));
    EXPECT_TRUE(fs::is_regular_file(projectA / "music/song.mp3.kxbeat2"));
    EXPECT_TRUE(fs::is_regular_file(projectA / "music/song.mp3.kxbeat"));
    EXPECT_TRUE(
        log.contains("[info] BeatStore: saved draft beats for '" + inside.string() + "' (manual=2, auto=false)"));
    ASSERT_TRUE(store.saveDraft(elsewhere.string(), manualBeats({ 3.0 })));
    const fs::path outsideDraft = beats::draftPathFor(projectA, elsewhere.string());
    EXPECT_EQ(outsideDraft.parent_path(), projectA / "Music" / "Beats");
    EXPECT_TRUE(fs::is_regular_file(outsideDraft));
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).toString(), QString::fromStdString(inside.string()));

    // Cached: the saved record comes back without reading the file again.
    fs::remove(projectA / "music/song.mp3.kxbeat2");
    EXPECT_EQ(store.beatsFor(inside.string()).manual, (std::vector<double> { 1.0, 2.0 }));

    // A new store reads the drafts from disk (the legacy copy when the document is gone).
    BeatStore fresh(nullptr, library);
    fresh.setProjectDir(projectA);
    EXPECT_EQ(fresh.beatsFor(inside.string()).manual, (std::vector<double> { 1.0, 2.0 }));
    EXPECT_EQ(fresh.beatsFor(elsewhere.string()).manual, std::vector<double> { 3.0 });
}

TEST_F(StoreFixture, IdenticalContentSharesOneLibraryFileAndSeedsOtherProjects)
{
    const fs::path first = audio(outside, "first.mp3", "same audio bytes");
    const fs::path copy = audio(projectB, "renamed copy.MP3", "same audio bytes");
    {
        BeatStore store(nullptr, library);
        store.setProjectDir(projectA);
        test::LogCapture log;
        store.mergeIntoLibrary(musicAt(first), manualBeats({ 1.0, 12.0 }), 10.0, 20.0);
        EXPECT_TRUE(log.contains("[info] BeatStore: merged beats [10.000, 20.000) into library for '"));
    }
    const QString key = BeatStore::fileMd5(first);
    ASSERT_EQ(key, BeatStore::fileMd5(copy));
    BeatStore store(nullptr, library);
    const fs::path libraryFile = store.libraryFileFor(key);
    ASSERT_TRUE(fs::is_regular_file(libraryFile));
    EXPECT_EQ(std::distance(fs::directory_iterator(library), fs::directory_iterator {}), 1);
    EXPECT_EQ(beats::loadBeatFile(libraryFile)->manual, std::vector<double> { 12.0 }); // only the range

    store.setProjectDir(projectB);
    QSignalSpy changed(&store, &BeatStore::beatsChanged);
    const MusicItem item = musicAt(copy);
    EXPECT_TRUE(store.beatsFor(item.path).manual.empty()); // cached before the seed
    test::LogCapture log;
    store.seedFromLibrary({ &item, nullptr });
    settle();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_TRUE(log.contains("[info] BeatStore: seeded draft beats from library for '" + copy.string() + "'"));
    EXPECT_TRUE(fs::is_regular_file(projectB / "renamed copy.MP3.kxbeat2"));
    EXPECT_TRUE(fs::is_regular_file(projectB / "renamed copy.MP3.kxbeat"));
    // The seed dropped the cached record: the next read sees the new draft.
    EXPECT_EQ(store.beatsFor(item.path).manual, std::vector<double> { 12.0 });

    // Considered once per project: a draft removed later is not seeded again...
    fs::remove(projectB / "renamed copy.MP3.kxbeat2");
    fs::remove(projectB / "renamed copy.MP3.kxbeat");
    store.seedFromLibrary({ &item });
    settle();
    EXPECT_EQ(changed.count(), 1);
    // ...until the project changes.
    store.setProjectDir(projectA);
    store.setProjectDir(projectB);
    store.seedFromLibrary({ &item });
    settle();
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(StoreFixture, SeedingSkipsExistingDraftsAndIneligibleItems)
{
    const std::string bytes = "library song";
    const fs::path withDraft = audio(projectA, "a.mp3", bytes);
    const fs::path legacyOnly = audio(projectA, "b.mp3", bytes);
    const fs::path voice = audio(projectA, "voice_1.m4a", bytes);
    const fs::path video = audio(projectA, "clip.mp4", bytes);
    const fs::path noExt = audio(projectA, ".mp3", bytes);
    BeatStore store(nullptr, library);
    store.mergeIntoLibrary(musicAt(withDraft), manualBeats({ 4.0 }), 0.0, 100.0);
    ASSERT_TRUE(fs::is_regular_file(store.libraryFileFor(BeatStore::fileMd5(withDraft))));

    test::writeFile(projectA / "a.mp3.kxbeat2", "{\"manual\": [1.0]}");
    test::writeFile(projectA / "b.mp3.kxbeat", "[2.0]");
    store.setProjectDir(projectA);
    QSignalSpy changed(&store, &BeatStore::beatsChanged);
    const MusicItem items[]
        = { musicAt(withDraft), musicAt(legacyOnly), musicAt(voice, AudioType::Voice), musicAt(video), musicAt(noExt) };
    store.seedFromLibrary({ &items[0], &items[1], &items[2], &items[3], &items[4] });
    settle();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(fs::exists(projectA / "b.mp3.kxbeat2"));
    EXPECT_FALSE(fs::exists(projectA / "voice_1.m4a.kxbeat2"));
    EXPECT_FALSE(fs::exists(projectA / "clip.mp4.kxbeat2"));
    EXPECT_EQ(store.beatsFor(legacyOnly.string()).manual, std::vector<double> { 2.0 });

    struct Case {
        MusicItem item;
        bool carries;
    };
    const Case cases[] = {
        { musicAt("/m/a.MP3"), true },
        { musicAt("/m/a.flac"), true },
        { musicAt("/m/a.AiFf"), true },
        { musicAt("/m/a.mp4"), false },
        { musicAt("/m/.mp3"), false },
        { musicAt("/m/noext"), false },
        { musicAt("/m/a.mp3", AudioType::Voice), false },
        { musicAt("/m/a.mp3", AudioType::SoundEffect), true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(BeatStore::canCarryBeats(c.item), c.carries) << c.item.path;

    // Neither is a voice recording merged.
    const fs::path before = store.libraryFileFor(BeatStore::fileMd5(voice));
    const std::string text = test::readFile(before);
    store.mergeIntoLibrary(items[2], manualBeats({ 9.0 }), 0.0, 100.0);
    EXPECT_EQ(test::readFile(before), text);
}

TEST_F(StoreFixture, LateSeedAfterAProjectSwitchChangesNothing)
{
    const fs::path song = audio(outside, "late.mp3", "late song");
    BeatStore store(nullptr, library);
    store.mergeIntoLibrary(musicAt(song), manualBeats({ 1.5 }), 0.0, 10.0);
    store.setProjectDir(projectA);
    QSignalSpy changed(&store, &BeatStore::beatsChanged);
    const MusicItem item = musicAt(song);
    store.seedFromLibrary({ &item });
    QThreadPool::globalInstance()->waitForDone(); // the result is queued, not yet delivered
    store.setProjectDir(projectB);
    const BeatFile& cached = store.beatsFor(item.path); // project B has no draft
    test::LogCapture log;
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(log.contains("seeded draft beats"));
    EXPECT_TRUE(cached.manual.empty());
    EXPECT_TRUE(fs::is_regular_file(beats::draftPathFor(projectA, item.path))); // written for project A

    // A store destroyed before its results arrive drops them quietly.
    auto doomed = std::make_unique<BeatStore>(nullptr, library);
    doomed->setProjectDir(projectB);
    doomed->seedFromLibrary({ &item });
    QThreadPool::globalInstance()->waitForDone();
    doomed.reset();
    QCoreApplication::processEvents();
}

TEST_F(StoreFixture, MergeKeepsTheLibraryOutsideTheRange)
{
    const fs::path song = audio(outside, "merge.mp3", "merge song");
    BeatStore store(nullptr, library);
    const MusicItem item = musicAt(song);
    store.mergeIntoLibrary(item, manualBeats({ 5.0, 9.99, 10.0, 15.0, 19.99, 20.0, 25.0 }), 0.0, 100.0);
    store.mergeIntoLibrary(item, manualBeats({ 1.0, 12.0, 18.0, 30.0 }), 10.0, 20.0);
    const auto merged = beats::loadBeatFile(store.libraryFileFor(BeatStore::fileMd5(song)));
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->manual, (std::vector<double> { 5.0, 9.99, 12.0, 18.0, 20.0, 25.0 }));
    EXPECT_FALSE(fs::exists(fs::path(store.libraryFileFor(BeatStore::fileMd5(song))).replace_extension(".kxbeat")));

    // A library file that is not JSON starts over from a default record.
    test::writeFile(store.libraryFileFor(BeatStore::fileMd5(song)), "garbage");
    store.mergeIntoLibrary(item, manualBeats({ 11.0 }), 10.0, 20.0);
    EXPECT_EQ(
        beats::loadBeatFile(store.libraryFileFor(BeatStore::fileMd5(song)))->manual, std::vector<double> { 11.0 });
}

TEST_F(StoreFixture, TimelineBeatMarks)
{
    const fs::path song = audio(projectA, "marks.mp3");
    const fs::path silent = audio(projectA, "none.mp3");
    BeatStore store(nullptr, library);
    store.setProjectDir(projectA);
    ASSERT_TRUE(store.saveDraft(song.string(), manualBeats({ 1.0, 2.0, 4.5, 5.0 })));
    PageState page;
    page.audioTracks.resize(2);
    MusicItem item = musicAt(song);
    item.startTimeUs = 5000000;
    item.beginUs = 2000000;
    item.sliceDurationUs = 3000000;
    item.speed = 2.0; // plays no part
    page.audioTracks[1].items.push_back(item);
    page.audioTracks[0].items.push_back(musicAt(silent));
    const auto marks = store.timelineBeatMarks(page);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks.at(item.uuid), (std::vector<std::int64_t> { 5000000, 7500000 }));
}

} // namespace
} // namespace kx
