// The Text tab over the real editing session: the media date under a time, and a date preset
// inserted into a real project.
#include "../../session/core/SessionFixture.h"
#include "TextPanelTestSupport.h"

#include <QDateTime>

namespace kx::test {
namespace {

class TextPanelSessionTest : public SessionTest {
};

TEST_F(TextPanelSessionTest, MediaCreationDateUnderATime)
{
    EXPECT_EQ(session->mediaCreationDateMsAt(0), 0); // no project
    open([](ProjectBuilder& b) { b.main({ 2 * kSecond, 3 * kSecond }); });
    auto& slices = page().videoTracks[0].items;
    slices[0].mediaInfo.creationDateMs = 1'600'000'000'000;
    slices[1].mediaInfo.creationDateMs = 1'700'000'000'000;
    struct Case {
        std::int64_t atUs;
        qint64 dateMs;
    };
    const Case cases[] = { { 0, 1'600'000'000'000 }, { 2 * kSecond - 1, 1'600'000'000'000 },
        { 2 * kSecond, 1'700'000'000'000 }, { 5 * kSecond, 0 }, { -1, 0 } };
    for (const Case& c : cases)
        EXPECT_EQ(session->mediaCreationDateMsAt(c.atUs), c.dateMs) << c.atUs;
}

TEST_F(TextPanelSessionTest, DatePresetLandsInTheProjectWithTheMediaDate)
{
    IsolatedUserFolders user;
    TempDir templates;
    writeCatalogue(templates.path());
    text::TextPanelOptions options;
    options.templateRoot = templates.path();
    text::TextPanelViewModel vm(makeLibrarySessionPort(session.get()), options);
    EXPECT_EQ(vm.insertDefaultStyleToTrack(2, QString()), QString()); // no project: refused

    open([](ProjectBuilder& b) { b.main({ 4 * kSecond }); });
    const QDateTime shot(QDate(2020, 6, 1), QTime(8, 0));
    page().videoTracks[0].items[0].mediaInfo.creationDateMs = shot.toMSecsSinceEpoch();
    session->setPlayheadUs(kSecond);
    const QString uuid = vm.insertDefaultStyleToTrack(2, QString());
    ASSERT_EQ(uuid.size(), 36);
    const SubtitleItem* item = session->findSubtitleItem(uuid.toStdString());
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->content.empty());
    EXPECT_EQ(item->startTimeUs, kSecond);
    EXPECT_EQ(item->titleType, 2);
}

} // namespace
} // namespace kx::test
