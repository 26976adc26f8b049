// The resource panel container: tab and side-navigation width with their stored values, the
// refresh of online content on tab activation, and the video hand-off from audio to media.
#include "AudioPanelTestSupport.h"
#include "support/LogCapture.h"
#include "support/MediaFixtures.h"
#include "ui/editor/resource/ResourceViewModel.h"

#include <QSettings>
#include <QSignalSpy>

#include <cmath>
#include <limits>

using namespace kx;

namespace {

struct Container {
    test::AudioPanelUnderTest audioParts; // catalogue and probe for the audio panel
    std::unique_ptr<ResourceViewModel> vm;

    Container()
    {
        audioParts.listTester.reset();
        audioParts.navTester.reset();
        audioParts.vm.reset();
        ResourceViewModel::Panels panels;
        panels.media = std::make_unique<media::MediaPanelViewModel>(nullptr, media::MediaPanelOptions {});
        panels.audio = std::make_unique<audio::AudioPanelViewModel>(nullptr, nullptr, audioParts.options());
        panels.text = nullptr;
        vm = std::make_unique<ResourceViewModel>(std::move(panels));
    }
    ResourceViewModel* operator->() const { return vm.get(); }
};

} // namespace

TEST(ResourceViewModel, FirstStartShowsMediaAtDefaultWidthWithoutRefresh)
{
    test::IsolatedUserFolders folders;
    Container c;
    EXPECT_EQ(c->currentTab(), ResourceViewModel::MediaTab);
    EXPECT_DOUBLE_EQ(c->sideNavWidth(), 132.0);
    EXPECT_EQ(c->audioVM()->musicRefreshCount(), 1); // the audio panel's own start-up only
    EXPECT_EQ(c->audioVM()->parent(), c.vm.get());
}

TEST(ResourceViewModel, StoredTabsAndWidthsAtStart)
{
    const struct {
        QVariant tab;
        QVariant width;
        int wantTab;
        double wantWidth;
        int audioRefreshes;
    } cases[] = {
        { 3, 124.0, 3, 124.0, 2 },
        { 1, 160.0, 1, 160.0, 1 },
        { 2, 200.0, 2, 132.0, 1 },
        { 4, 123.9, 0, 132.0, 1 },
        { -1, QStringLiteral("wide"), 0, 132.0, 1 },
        { 0, std::numeric_limits<double>::quiet_NaN(), 0, 132.0, 1 },
    };
    for (const auto& k : cases) {
        test::IsolatedUserFolders folders;
        QSettings().setValue(ResourceViewModel::kLastTabKey, k.tab);
        QSettings().setValue(ResourceViewModel::kSideNavWidthKey, k.width);
        Container c;
        EXPECT_EQ(c->currentTab(), k.wantTab) << k.tab.toString().toStdString();
        EXPECT_DOUBLE_EQ(c->sideNavWidth(), k.wantWidth) << k.width.toString().toStdString();
        EXPECT_EQ(c->audioVM()->musicRefreshCount(), k.audioRefreshes) << k.tab.toString().toStdString();
    }
}

TEST(ResourceViewModel, SameTabRefreshesButWritesNothingAndOddTabsAreNotStored)
{
    test::IsolatedUserFolders folders;
    Container c;
    QSignalSpy changed(c.vm.get(), &ResourceViewModel::currentTabChanged);
    c->setCurrentTab(ResourceViewModel::AudioTab);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(QSettings().value(ResourceViewModel::kLastTabKey).toInt(), 3);
    EXPECT_EQ(c->audioVM()->musicRefreshCount(), 2);

    QSettings().remove(ResourceViewModel::kLastTabKey);
    c->setCurrentTab(ResourceViewModel::AudioTab);
    EXPECT_EQ(c->audioVM()->musicRefreshCount(), 3);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_FALSE(QSettings().contains(ResourceViewModel::kLastTabKey));

    c->setCurrentTab(5);
    EXPECT_EQ(c->currentTab(), 5);
    EXPECT_EQ(changed.size(), 2);
    EXPECT_FALSE(QSettings().contains(ResourceViewModel::kLastTabKey));
}

TEST(ResourceViewModel, SideNavWidthBoundsAndDeferredWrite)
{
    test::IsolatedUserFolders folders;
    {
        Container c;
        QSignalSpy changed(c.vm.get(), &ResourceViewModel::sideNavWidthChanged);
        const struct {
            double width;
            bool accepted;
        } cases[] = { { 123.9, false }, { 124.0, true }, { 160.0, true }, { 160.1, false },
            { std::numeric_limits<double>::quiet_NaN(), false }, { std::numeric_limits<double>::infinity(), false },
            { 158.0, true }, { 163.0, false } };
        for (const auto& k : cases) {
            test::LogCapture log;
            const double before = c->sideNavWidth();
            const int emitted = changed.size();
            c->setSideNavWidth(k.width);
            if (k.accepted) {
                EXPECT_DOUBLE_EQ(c->sideNavWidth(), k.width);
                EXPECT_EQ(changed.size(), emitted + 1);
            } else {
                EXPECT_DOUBLE_EQ(c->sideNavWidth(), before) << k.width;
                EXPECT_EQ(changed.size(), emitted);
                EXPECT_EQ(log.count("ResourceViewModel::setSideNavWidth: ignoring out-of-range value"), 1);
            }
        }
        c->setSideNavWidth(158.0); // equal: nothing
        EXPECT_EQ(changed.size(), 3);
        // The write waits for a quiet spell; the value is already current.
        EXPECT_TRUE(c->sideNavWidthWritePending());
        EXPECT_FALSE(QSettings().contains(ResourceViewModel::kSideNavWidthKey));
        ASSERT_TRUE(test::spinUntil([&] { return !c->sideNavWidthWritePending(); }));
        EXPECT_DOUBLE_EQ(QSettings().value(ResourceViewModel::kSideNavWidthKey).toDouble(), 158.0);
        c->setSideNavWidth(140.0); // destroyed before the quiet spell ends: written at destruction
    }
    Container restarted;
    EXPECT_DOUBLE_EQ(restarted->sideNavWidth(), 140.0);
}

TEST(ResourceViewModel, VideoFilesFromTheAudioPanelReachTheMediaLibrary)
{
    test::IsolatedUserFolders folders;
    test::TempDir staging;
    Container c;
    test::ClipSpec spec;
    spec.durationSec = 1.0;
    const QString movie = toQString(staging.path() / "holiday.mp4");
    std::filesystem::copy_file(test::makeClip(spec), toFsPath(movie));
    const auto& albums = c->audioVM()->store().yourMusic();
    ASSERT_FALSE(albums.empty());
    c->audioVM()->importToNode(QString::fromStdString(albums[0].folderId), { movie });
    ASSERT_TRUE(test::spinUntil(
        [&] { return c->audioVM()->pendingImportCount() == 0 && c->mediaVM()->pendingImportCount() == 0; }));
    int found = 0;
    for (const auto& folder : c->mediaVM()->store().folders()) {
        for (const auto& asset : folder.assets)
            found += asset.displayName.find("holiday") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(found, 1);
}
