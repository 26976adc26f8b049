// The audio panel's preview in the real single-file player (on a mixer without a device) and the
// hand-off of entries to the timeline.
#include "AudioPanelTestSupport.h"
#include "core/audio/AudioFilePlayer.h"
#include "core/audio/AudioMixer.h"
#include "core/audio/AudioSessionPort.h"
#include "support/LogCapture.h"
#include "support/MediaFixtures.h"

#include <QSignalSpy>
#include <QUrl>

using namespace kx;
using namespace kx::audio;
using kx::test::AudioPanelUnderTest;

namespace {

class QuietSession final : public AudioSessionPort {
public:
    CompositionFrame composeFrameAtUs(std::int64_t timeUs) override
    {
        CompositionFrame f;
        f.timeUs = timeUs;
        return f;
    }
    std::shared_ptr<const std::vector<CompositionLayer>> compositionSnapshot() const override { return {}; }
    bool hasAlternatePlayback() const override { return false; }
    bool isPlaying() const override { return false; }
    void pauseTimelinePlayback() override { }
};

// A catalogue whose one sound is a real 1.9999-second WAV file.
std::filesystem::path writeToneCatalogue(const std::filesystem::path& dir)
{
    test::ClipSpec spec;
    spec.video = false;
    spec.audioCodec = "pcm_s16le";
    spec.container = "wav";
    spec.durationSec = 1.9999;
    std::filesystem::create_directories(dir / "Tones");
    std::filesystem::copy_file(test::makeClip(spec), dir / "Tones" / "tone.wav");
    nlohmann::json config = nlohmann::json::array({ { { "folderType", 1 }, { "folderName", "Tones" },
        { "musicAssets", nlohmann::json::array({ { { "identifier", "tone.wav" }, { "name", "Tone" } } }) } } });
    std::ofstream(dir / "config.json") << config.dump();
    return dir;
}

} // namespace

TEST(AudioPreview, PlayPauseSeekAndCloseDriveTheRealPlayer)
{
    test::IsolatedUserFolders folders;
    QuietSession audioSession;
    AudioMixer mixer;
    AudioFilePlayer player(&audioSession, nullptr, &mixer);
    test::TempDir catalogue;
    writeToneCatalogue(catalogue.path());
    AudioPanelOptions options;
    options.soundEffectsDir = catalogue.path();
    auto log = std::make_shared<test::LibrarySessionLog>();
    AudioPanelViewModel vm(std::make_unique<test::RecordingLibrarySession>(log), &player, options);
    vm.selectNode(QStringLiteral("folder-1"));

    QSignalSpy playerChanged(&vm, &AudioPanelViewModel::playerChanged);
    QSignalSpy position(&vm, &AudioPanelViewModel::positionChanged);
    vm.selectRow(QStringLiteral("folder-1,tone.wav"));
    EXPECT_EQ(vm.playingId(), QStringLiteral("folder-1,tone.wav"));
    EXPECT_EQ(vm.playingName(), QStringLiteral("Tone"));
    EXPECT_EQ(vm.durationMs(), 1999);
    EXPECT_FALSE(vm.playing()); // loading does not start playback
    EXPECT_EQ(vm.listModel()->selectedId(), vm.playingId());
    EXPECT_GE(playerChanged.size(), 1);

    vm.playerPlayPause();
    EXPECT_TRUE(vm.playing());
    vm.playerPlayPause();
    EXPECT_FALSE(vm.playing());

    vm.playerSeekMs(60'000); // beyond the end: clamped to the end
    EXPECT_EQ(vm.positionMs(), vm.durationMs());
    EXPECT_GE(position.size(), 1);

    // The list keeps the loaded row highlighted across rebuilds.
    vm.toggleSortDirection();
    EXPECT_EQ(vm.listModel()->selectedId(), vm.playingId());

    const int before = playerChanged.size();
    vm.playerClose();
    EXPECT_GT(playerChanged.size(), before);
    EXPECT_TRUE(vm.playingId().isEmpty());
    EXPECT_TRUE(vm.listModel()->selectedId().isEmpty());
    EXPECT_FALSE(vm.playing());
}

TEST(AudioPreview, WithoutPlayerControlsDoNothing)
{
    test::IsolatedUserFolders folders;
    AudioPanelUnderTest panel;
    panel->selectRow(QStringLiteral("folder-1,rain.mp3"));
    EXPECT_EQ(panel->playingName(), QStringLiteral("RAIN Loop"));
    panel->playerPlayPause();
    panel->playerSeekMs(500);
    EXPECT_FALSE(panel->playing());
    EXPECT_EQ(panel->durationMs(), 0);
    EXPECT_EQ(panel->positionMs(), 0);

    test::LogCapture log;
    panel->selectRow(QStringLiteral("nope"));
    EXPECT_EQ(log.count("AudioPanelViewModel::selectRow: unknown asset nope"), 1);
    EXPECT_EQ(panel->playingName(), QStringLiteral("RAIN Loop"));
}

TEST(AudioPreview, AddToTimelineNamesCatalogueSoundsAndFileUrlsNeedAFile)
{
    test::IsolatedUserFolders folders;
    test::TempDir staging;
    AudioPanelUnderTest panel;
    panel->addToTimeline(QStringLiteral("folder-1,rain.mp3"));
    ASSERT_EQ(panel.log->musicInserts.size(), 1u);
    EXPECT_EQ(panel.log->musicInserts[0].displayName, QStringLiteral("RAIN Loop"));
    EXPECT_TRUE(panel.log->musicInserts[0].path.endsWith(QStringLiteral("/Nature/rain.mp3")));

    // The user's own file passes an empty name (its file name names the item).
    test::ClipSpec spec;
    spec.video = false;
    spec.container = "wav";
    spec.audioCodec = "pcm_s16le";
    const QString source = toQString(staging.path() / "mine.wav");
    std::filesystem::copy_file(test::makeClip(spec), toFsPath(source));
    const std::string album = panel.albumId(AudioBranch::YourMusic, "My Music");
    panel->importToNode(QString::fromStdString(album), { source });
    ASSERT_TRUE(test::spinUntil([&] { return panel->pendingImportCount() == 0; }));
    const AudioAsset own = panel->findCustomFolder(album)->assets.at(0);
    panel->addToTimeline(QString::fromStdString(own.uniqueId));
    ASSERT_EQ(panel.log->musicInserts.size(), 2u);
    EXPECT_TRUE(panel.log->musicInserts[1].displayName.isEmpty());
    EXPECT_EQ(panel->assetFileUrl(QString::fromStdString(own.uniqueId)),
        QUrl::fromLocalFile(toQString(own.filePath)).toString());
    // Catalogue entries count as present even before their file exists; unknown ids give nothing.
    EXPECT_TRUE(panel->assetFileUrl(QStringLiteral("folder-1,rain.mp3")).startsWith(QStringLiteral("file:")));
    EXPECT_TRUE(panel->assetFileUrl(QStringLiteral("nope")).isEmpty());

    test::LogCapture log;
    panel->addToTimeline(QStringLiteral("nope"));
    EXPECT_EQ(log.count("AudioPanelViewModel::addToTimeline: unknown asset nope"), 1);
    EXPECT_EQ(panel.log->musicInserts.size(), 2u);

    AudioPanelUnderTest detached(false);
    detached->addToTimeline(QStringLiteral("folder-1,rain.mp3")); // no session: nothing, no crash
}
