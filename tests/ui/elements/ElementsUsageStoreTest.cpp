// Favourite and recently used elements: flags and times, order and limit, merging of local paths,
// pruning, and a reload that gives the same store.
#include "ui/editor/resource/elements/data/ElementsUsageStore.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace kx::elements {
namespace {

using test::readFile;
using test::writeFile;

ElementsMaterial material(const QString& id, const QString& localPath = {})
{
    ElementsMaterial m;
    m.unique_id = id;
    m.name = id + QStringLiteral(" name");
    m.local_path = localPath;
    return m;
}

QStringList ids(const std::vector<ElementsMaterial>& list)
{
    QStringList out;
    for (const auto& m : list)
        out << m.unique_id;
    return out;
}

QJsonArray fileEntries(const fs::path& file)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(readFile(file)))
        .object()
        .value(QLatin1String("entries"))
        .toArray();
}

class ElementsUsage : public ::testing::Test {
protected:
    test::TempDir m_dir { "kx-elements-usage" };
    fs::path m_folder = m_dir.path() / "custom" / "library" / "elements";
    ElementsUsageStore m_store { m_folder };
};

TEST_F(ElementsUsage, FavouritesAndRecentSurviveAReload)
{
    m_store.setFavorite(material("a"), true, 100);
    m_store.setFavorite(material("b"), true, 300);
    m_store.setFavorite(material("c"), true, 200);
    m_store.recordUse(material("c"), 50);
    m_store.recordUse(material("d"), 70);
    m_store.recordUse(material("e"), 60);

    EXPECT_EQ(ids(m_store.favorites()), (QStringList { "b", "c", "a" }));
    EXPECT_EQ(ids(m_store.recent(100)), (QStringList { "d", "e", "c" }));
    EXPECT_EQ(ids(m_store.recent(-1)), (QStringList { "d", "e", "c" }));
    EXPECT_EQ(ids(m_store.recent(2)), (QStringList { "d", "e" }));
    EXPECT_TRUE(m_store.recent(0).empty());
    EXPECT_TRUE(m_store.isFavorite(QStringLiteral("a")));
    EXPECT_FALSE(m_store.isFavorite(QStringLiteral("d")));
    EXPECT_FALSE(m_store.isFavorite(QStringLiteral("zzz")));
    EXPECT_EQ(m_store.favoriteIds({ material("d"), material("a"), material("x"), material("c") }),
        (QSet<QString> { "a", "c" }));

    const std::string bytes = readFile(m_folder / "usage.json");
    EXPECT_EQ(bytes.find('\n'), std::string::npos);
    ElementsUsageStore reloaded(m_folder);
    reloaded.load();
    EXPECT_EQ(reloaded.size(), 5);
    EXPECT_EQ(ids(reloaded.favorites()), ids(m_store.favorites()));
    EXPECT_EQ(ids(reloaded.recent(-1)), ids(m_store.recent(-1)));
    for (const char* id : { "a", "b", "c", "d", "e" }) {
        SCOPED_TRACE(id);
        const auto* before = m_store.entry(QString::fromLatin1(id));
        const auto* after = reloaded.entry(QString::fromLatin1(id));
        ASSERT_TRUE(before && after);
        EXPECT_EQ(after->material, before->material);
        EXPECT_EQ(after->favorite, before->favorite);
        EXPECT_EQ(after->favoriteAtMs, before->favoriteAtMs);
        EXPECT_EQ(after->usedAtMs, before->usedAtMs);
    }
}

TEST_F(ElementsUsage, ClearingAFavouriteKeepsOnlyUsedEntries)
{
    m_store.setFavorite(material("never-used"), true, 10);
    m_store.setFavorite(material("used"), true, 20);
    m_store.recordUse(material("used"), 30);
    m_store.setFavorite(material("never-used"), false, 40);
    m_store.setFavorite(material("used"), false, 50);

    EXPECT_EQ(m_store.entry(QStringLiteral("never-used")), nullptr);
    const auto* used = m_store.entry(QStringLiteral("used"));
    ASSERT_TRUE(used);
    EXPECT_FALSE(used->favorite);
    EXPECT_EQ(used->favoriteAtMs, 0);
    EXPECT_EQ(ids(m_store.recent(-1)), QStringList { "used" });
    const QJsonArray entries = fileEntries(m_folder / "usage.json");
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].toObject().value("material").toObject().value("unique_id").toString(), QStringLiteral("used"));
}

TEST_F(ElementsUsage, AUseWithoutLocalPathKeepsTheKnownOne)
{
    m_store.recordUse(material("a", "/data/files/a.png"), 10);
    ElementsMaterial fromCatalogue = material("a");
    fromCatalogue.name = QStringLiteral("renamed");
    m_store.recordUse(fromCatalogue, 20);
    EXPECT_EQ(m_store.entry(QStringLiteral("a"))->material.local_path, QStringLiteral("/data/files/a.png"));
    EXPECT_EQ(m_store.entry(QStringLiteral("a"))->material.name, QStringLiteral("renamed"));
    m_store.setFavorite(material("a", "/elsewhere/a.png"), true, 30);
    EXPECT_EQ(m_store.entry(QStringLiteral("a"))->material.local_path, QStringLiteral("/elsewhere/a.png"));
}

TEST_F(ElementsUsage, NoOpChangesWriteNothing)
{
    m_store.setFavorite(material(QString()), true, 10);
    m_store.recordUse(material(QString()), 10);
    EXPECT_FALSE(fs::exists(m_folder / "usage.json"));
    m_store.recordUse(material("a"), 10);
    fs::remove(m_folder / "usage.json");
    m_store.forget(QStringLiteral("nobody"));
    EXPECT_FALSE(fs::exists(m_folder / "usage.json"));
    m_store.forget(QStringLiteral("a"));
    EXPECT_TRUE(fs::exists(m_folder / "usage.json"));
    EXPECT_EQ(fileEntries(m_folder / "usage.json").size(), 0);
}

TEST_F(ElementsUsage, LoadingSkipsBadEntriesAndKeepsTheFirstOfAnId)
{
    writeFile(m_folder / "usage.json", R"({"entries":[
        {"material":{"unique_id":"dup","name":"first"},"used_at_ms":5},
        {"material":{"unique_id":"dup","name":"second"},"used_at_ms":9},
        {"material":{"unique_id":"fav-untimed"},"favorite":true},
        {"material":{"unique_id":"fav-timed"},"favorite":true,"favorite_at_ms":3},
        {"material":{"unique_id":"idle"},"favorite":false,"used_at_ms":0},
        {"material":{"name":"no id"},"favorite":true},
        {"material":{"unique_id":42},"used_at_ms":"7"},
        "not an object", 17]})");
    m_store.load();
    EXPECT_EQ(m_store.size(), 4);
    EXPECT_EQ(m_store.entry(QStringLiteral("dup"))->material.name, QStringLiteral("first"));
    EXPECT_EQ(ids(m_store.favorites()), (QStringList { "fav-timed", "fav-untimed" }));
    EXPECT_EQ(ids(m_store.recent(-1)), (QStringList { "42", "dup" }));
}

TEST_F(ElementsUsage, DamagedFilesStartEmpty)
{
    for (const char* bytes : { "[]", "{\"entries\":", "\xff\xfe\x00" }) {
        SCOPED_TRACE(bytes);
        m_store.recordUse(material("stale"), 1);
        writeFile(m_folder / "usage.json", bytes);
        test::LogCapture log;
        m_store.load();
        EXPECT_EQ(m_store.size(), 0);
        EXPECT_EQ(log.count("[warning] ElementsUsageStore: usage.json is not an object, starting empty"), 1);
    }
    fs::remove(m_folder / "usage.json");
    test::LogCapture log;
    m_store.load();
    EXPECT_EQ(m_store.size(), 0);
    EXPECT_TRUE(log.lines().empty());
}

} // namespace
} // namespace kx::elements
