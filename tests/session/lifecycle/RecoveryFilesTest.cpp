#include "LifecycleFixture.h"

#include "project/storage/PageStateJson.h"
#include "session/AutoSaveSnapshots.h"
#include "utils/json/JsonFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fstream>

namespace kx::test {
namespace {

class RecoveryFilesTest : public LifecycleTest {
protected:
    QString sessions;

    void SetUp() override
    {
        LifecycleTest::SetUp();
        sessions = autoSaveSessionsDir();
        ASSERT_TRUE(sessions.startsWith(toQString(cache.path())));
        ASSERT_TRUE(QDir().mkpath(sessions));
    }

    // Writes "<name>.autosave.kxproj" with `doc` and the given age.
    QString plant(const QString& name, const nlohmann::json& doc, qint64 ageMs = 0)
    {
        const QString path = sessions + QLatin1Char('/') + name + QStringLiteral(".autosave.kxproj");
        EXPECT_TRUE(writeJsonToFile(toFsPath(path), doc));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        EXPECT_TRUE(f.setFileTime(QDateTime::currentDateTime().addMSecs(-ageMs), QFileDevice::FileModificationTime));
        return path;
    }
    static QStringList ids(const QVariantList& list)
    {
        QStringList out;
        for (const QVariant& v : list)
            out << v.toMap().value(QStringLiteral("uuid")).toString();
        return out;
    }
};

TEST_F(RecoveryFilesTest, ListingNewestFirstWithAgeAndReadabilityFilters)
{
    const QString existing = toQString(dir.path());
    plant(QStringLiteral("abc"), { { "originalPath", existing.toStdString() }, { "projectName", "Trip" } }, 60000);
    plant(QStringLiteral("named"), { { "projectUuid", "xyz" }, { "originalPath", existing.toStdString() } }, 1000);
    plant(QStringLiteral("old"), { { "originalPath", existing.toStdString() } }, 15LL * 24 * 3600 * 1000);
    {
        std::ofstream(toFsPath(sessions + QStringLiteral("/broken.autosave.kxproj"))) << "{ not json";
    }
    std::ofstream(toFsPath(sessions + QStringLiteral("/other.txt"))) << "{}";

    const QVariantList list = life->unfinishedSessions();
    EXPECT_EQ(ids(list), (QStringList { QStringLiteral("xyz"), QStringLiteral("abc") }));
    const QVariantMap abc = list.at(1).toMap();
    EXPECT_EQ(abc.value(QStringLiteral("projectName")).toString(), QStringLiteral("Trip"));
    EXPECT_EQ(abc.value(QStringLiteral("originalPath")).toString(), existing);
    EXPECT_TRUE(abc.value(QStringLiteral("snapshotPath")).toString().endsWith(QStringLiteral("abc.autosave.kxproj")));
    EXPECT_TRUE(QDateTime::fromString(abc.value(QStringLiteral("savedAt")).toString(), Qt::ISODate).isValid());
}

TEST_F(RecoveryFilesTest, TheOpenProjectsOwnFileIsListedOnlyWhileItsFolderExists)
{
    const auto folder = makeProjectOnDisk([](ProjectBuilder&) {});
    life->openProject(toQString(folder));
    const QString id = toQString(folder.filename());
    plant(id, { { "originalPath", (dir / "gone").string() } });
    EXPECT_TRUE(life->unfinishedSessions().isEmpty());
    plant(id, { { "originalPath", folder.string() } });
    EXPECT_EQ(ids(life->unfinishedSessions()), QStringList { id });
    // Without the open project the same file is listed in any case.
    EXPECT_EQ(ids(scanAutoSaveSnapshots(sessions, {}, QDateTime::currentMSecsSinceEpoch())), QStringList { id });
    EXPECT_TRUE(scanAutoSaveSnapshots(toQString(dir / "nowhere"), {}, 0).isEmpty());
}

TEST_F(RecoveryFilesTest, RecoveryReplacesThePageOfTheOriginalProject)
{
    const auto folder = makeProjectOnDisk([](ProjectBuilder& b) { b.main({ kSecond }); });
    // The state the crashed session had: three main slices.
    Project scratch;
    ASSERT_TRUE(createOpenProject(scratch, dir.path() / "scratch-parent"));
    ProjectBuilder(scratch).main({ kSecond, kSecond, kSecond }).apply();
    nlohmann::json state;
    to_json(state, scratch.currentState());
    const QString id = toQString(folder.filename());
    plant(id, { { "originalPath", folder.string() }, { "state", state } });

    ASSERT_TRUE(life->recoverSnapshot(id));
    ASSERT_TRUE(session->hasProject());
    EXPECT_EQ(project().currentState().videoTracks[0].items.size(), 3u);
    EXPECT_TRUE(project().isDirty());
    EXPECT_NE(session->findSlice("m2"), nullptr);
    // The file stays until a clean save.
    EXPECT_TRUE(QFileInfo::exists(autoSaveSnapshotPath(id)));
    life->saveProject();
    EXPECT_FALSE(QFileInfo::exists(autoSaveSnapshotPath(id)));
}

TEST_F(RecoveryFilesTest, RecoveryRefusals)
{
    const auto folder = makeProjectOnDisk([](ProjectBuilder& b) { b.main({ kSecond }); });
    plant(QStringLiteral("nopath"), { { "state", nlohmann::json::object() } });
    plant(QStringLiteral("numberpath"), { { "originalPath", 7 } });
    plant(QStringLiteral("deleted"), { { "originalPath", (dir / "deleted").string() } });
    EXPECT_FALSE(life->recoverSnapshot(QString()));
    EXPECT_FALSE(life->recoverSnapshot(QStringLiteral("missing")));
    EXPECT_FALSE(life->recoverSnapshot(QStringLiteral("nopath")));
    EXPECT_FALSE(life->recoverSnapshot(QStringLiteral("numberpath")));
    EXPECT_FALSE(life->recoverSnapshot(QStringLiteral("deleted")));
    EXPECT_FALSE(session->hasProject());

    // A damaged state leaves the project open as its folder has it.
    plant(QStringLiteral("badstate"), { { "originalPath", folder.string() }, { "state", "no page" } });
    EXPECT_FALSE(life->recoverSnapshot(QStringLiteral("badstate")));
    ASSERT_TRUE(session->hasProject());
    EXPECT_EQ(project().currentState().videoTracks[0].items.size(), 1u);
    EXPECT_FALSE(project().isDirty());
}

TEST_F(RecoveryFilesTest, Discard)
{
    const QString path = plant(QStringLiteral("abc"), { { "originalPath", "x" } });
    EXPECT_FALSE(life->discardSnapshot(QStringLiteral("nothing")));
    EXPECT_FALSE(life->discardSnapshot(QString()));
    EXPECT_TRUE(life->discardSnapshot(QStringLiteral("abc")));
    EXPECT_FALSE(QFileInfo::exists(path));
}

} // namespace
} // namespace kx::test
