// The user's own elements: import copies under "local-<uuid>", newest first, the accepted
// suffixes, reload with vanished files, and removal that evicts the readers and deletes the copy
// in the background unless another item still lists it.
#include "ui/editor/resource/elements/data/ElementsLocalStore.h"

#include "core/cache/MediaSourceCache.h"
#include "core/media/VideoFrameYuv420.h"
#include "support/LogCapture.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"
#include "utils/Paths.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace fs = std::filesystem;

namespace kx::elements {
namespace {

using test::readFile;
using test::writeFile;

bool waitFor(const std::function<bool()>& done, int timeoutMs = 10000)
{
    for (int waited = 0; !done(); waited += 5) {
        if (waited > timeoutMs)
            return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

QJsonArray storedItems(const fs::path& file)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(readFile(file)))
        .object()
        .value(QLatin1String("items"))
        .toArray();
}

class ElementsLocal : public ::testing::Test {
protected:
    fs::path source(const std::string& name, const std::string& bytes = "picture bytes")
    {
        const fs::path p = m_dir.path() / "sources" / name;
        writeFile(p, bytes);
        return p;
    }

    test::TempDir m_dir { "kx-elements-local" };
    fs::path m_root = m_dir.path() / "custom" / "library" / "elements";
    ElementsLocalStore m_store { m_root, m_root / "files" };
};

TEST_F(ElementsLocal, ImportCopiesUnderAFreshIdNewestFirst)
{
    test::LogCapture log;
    const fs::path src = source("Holiday Sticker.JPG", "jpeg bytes");
    const auto first = m_store.importFile(src);
    const auto second = m_store.importFile(src);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->unique_id, second->unique_id);
    static const QRegularExpression idRx(
        QStringLiteral("^local-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    for (const auto& m : { *first, *second }) {
        SCOPED_TRACE(m.unique_id.toStdString());
        EXPECT_TRUE(idRx.match(m.unique_id).hasMatch());
        EXPECT_EQ(m.name, QStringLiteral("Holiday Sticker"));
        EXPECT_EQ(m.type, QStringLiteral("element"));
        EXPECT_EQ(m.suffix, QStringLiteral("jpg"));
        EXPECT_TRUE(m.imported);
        const fs::path copy = m_root / "files" / toFsPath(m.unique_id + QStringLiteral(".jpg"));
        EXPECT_EQ(toFsPath(m.local_path), copy);
        EXPECT_EQ(m.thumbnail, m.local_path);
        EXPECT_EQ(readFile(copy), "jpeg bytes");
        EXPECT_TRUE(m.category_id.isEmpty() && m.download_url.isEmpty() && m.width == 0);
    }
    EXPECT_TRUE(fs::exists(src)); // the source stays
    ASSERT_EQ(m_store.items().size(), 2u);
    EXPECT_EQ(m_store.items()[0].unique_id, second->unique_id);
    EXPECT_EQ(m_store.items()[1].unique_id, first->unique_id);
    EXPECT_EQ(log.count("[info] ElementsLocalStore: imported element " + first->unique_id.toStdString()), 1);

    const QJsonArray stored = storedItems(m_root / "local.json");
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].toObject().value("unique_id").toString(), second->unique_id);

    ElementsLocalStore reloaded(m_root, m_root / "files");
    reloaded.load();
    EXPECT_EQ(reloaded.items(), m_store.items());
}

TEST_F(ElementsLocal, RejectedImportsChangeNothing)
{
    m_store.importFile(source("kept.png"));
    const std::string before = readFile(m_root / "local.json");
    struct Case {
        const char* name;
        fs::path path;
        const char* message;
    };
    const Case cases[] = {
        { "no stem", source(".png"), "unsupported element suffix ''" },
        { "no extension", source("README"), "unsupported element suffix ''" },
        { "unsupported", source("notes.TXT", "just text"), "unsupported element suffix 'TXT'" },
        { "a video", source("clip.mp4"), "unsupported element suffix 'mp4'" },
        { "missing file", m_dir.path() / "sources" / "gone.png", "import source is not a readable file" },
        { "a folder", m_dir.path() / "sources", "import source is not a readable file" },
        { "empty path", fs::path(), "import source is not a readable file" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        EXPECT_FALSE(m_store.importFile(c.path));
        EXPECT_EQ(log.count(std::string("[error] ElementsLocalStore: ") + c.message), 1) << log.dump();
        EXPECT_EQ(m_store.items().size(), 1u);
        EXPECT_EQ(readFile(m_root / "local.json"), before);
    }
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(m_root / "files"))
        ++files;
    EXPECT_EQ(files, 1u);
}

TEST_F(ElementsLocal, ANameThatIsNotUtf8IsImported)
{
    const fs::path src = source(std::string("odd\xff name.webp"), "webp bytes");
    const auto m = ElementsLocalStore::buildPendingImport(m_root / "files", src);
    ASSERT_TRUE(m);
    EXPECT_EQ(readFile(toFsPath(m->local_path)), "webp bytes");
    EXPECT_FALSE(m->name.isEmpty());
    EXPECT_TRUE(m_store.items().empty()); // the worker step touches no store
    EXPECT_FALSE(fs::exists(m_root / "local.json"));
    m_store.prepend(*m);
    EXPECT_EQ(storedItems(m_root / "local.json").size(), 1);
}

TEST_F(ElementsLocal, LoadDropsRowsWithoutAFile)
{
    const auto a = m_store.importFile(source("a.png"));
    const auto b = m_store.importFile(source("b.svg", "<svg/>"));
    ASSERT_TRUE(a && b);
    fs::remove(toFsPath(a->local_path));
    // Hand-made rows: not imported, no path, no id, not an object.
    QJsonArray items = storedItems(m_root / "local.json");
    QJsonObject notImported = items[0].toObject();
    notImported.insert("imported", false);
    items[0] = notImported;
    items.append(QJsonObject { { "unique_id", "no-path" } });
    items.append(QJsonObject { { "name", "no id" }, { "local_path", b->local_path } });
    items.append(5);
    writeFile(m_root / "local.json", QJsonDocument(QJsonObject { { "items", items } }).toJson().toStdString());
    const std::string before = readFile(m_root / "local.json");

    test::LogCapture log;
    m_store.load();
    ASSERT_EQ(m_store.items().size(), 1u);
    EXPECT_EQ(m_store.items()[0].unique_id, b->unique_id);
    EXPECT_TRUE(m_store.items()[0].imported);
    EXPECT_EQ(
        log.count("[warning] ElementsLocalStore: dropping " + a->unique_id.toStdString() + " -- file is gone"), 1);
    EXPECT_EQ(log.count("[warning] ElementsLocalStore: skipping an unparseable row in local.json"), 2);
    EXPECT_EQ(log.count("[warning] ElementsLocalStore: skipping a non-object row in local.json"), 1);
    EXPECT_EQ(readFile(m_root / "local.json"), before); // load does not rewrite

    for (const char* bytes : { "[]", "{\"items\":[", "" }) {
        SCOPED_TRACE(bytes);
        writeFile(m_root / "local.json", bytes);
        test::LogCapture damaged;
        m_store.load();
        EXPECT_TRUE(m_store.items().empty());
        EXPECT_EQ(damaged.count("[warning] ElementsLocalStore: local.json is not an object, starting empty"), 1);
    }
}

TEST_F(ElementsLocal, RemovalEvictsReadersThenDeletesInTheBackground)
{
    const fs::path picture = test::makeImage(64, 48, "png");
    const auto item = m_store.importFile(picture);
    ASSERT_TRUE(item);
    const fs::path copy = toFsPath(item->local_path);

    MediaSourceCache cache;
    VideoFrameYuv420 frame;
    cache.readVideoFrameAt(pathToUtf8(copy), 0, frame);
    ASSERT_GE(cache.statistics().entries, 1);
    m_store.setMediaSourceCache(&cache);
    std::atomic<int> readersAtDelete { -1 };
    std::atomic<bool> release { false };
    m_store.setFileRemover([&](const fs::path& p) {
        readersAtDelete = cache.statistics().entries;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        fs::remove(p);
    });

    EXPECT_FALSE(m_store.removeItem(QStringLiteral("local-none")));
    EXPECT_TRUE(m_store.removeItem(item->unique_id)); // returns while the deletion is held
    EXPECT_TRUE(fs::exists(copy));
    EXPECT_TRUE(m_store.items().empty());
    EXPECT_EQ(storedItems(m_root / "local.json").size(), 0);
    release = true;
    EXPECT_TRUE(waitFor([&] { return !fs::exists(copy); }));
    EXPECT_EQ(readersAtDelete, 0);

    // The real deletion thread.
    m_store.setFileRemover({});
    const auto again = m_store.importFile(picture);
    ASSERT_TRUE(again);
    EXPECT_TRUE(m_store.removeItem(again->unique_id));
    EXPECT_TRUE(waitFor([&] { return !fs::exists(toFsPath(again->local_path)); }));
}

TEST_F(ElementsLocal, RemovalKeepsAFileAnotherItemListsAndSkipsEmptyPaths)
{
    std::atomic<int> removals { 0 };
    m_store.setFileRemover([&](const fs::path&) { ++removals; });
    const auto item = m_store.importFile(source("shared.png"));
    ASSERT_TRUE(item);
    ElementsMaterial twin = *item;
    twin.unique_id = QStringLiteral("local-twin");
    m_store.prepend(twin);
    ElementsMaterial noFile;
    noFile.unique_id = QStringLiteral("local-nofile");
    m_store.prepend(noFile);

    EXPECT_TRUE(m_store.removeItem(QStringLiteral("local-nofile")));
    EXPECT_TRUE(m_store.removeItem(QStringLiteral("local-twin")));
    EXPECT_TRUE(fs::exists(toFsPath(item->local_path)));
    EXPECT_EQ(removals, 0);
    EXPECT_TRUE(m_store.removeItem(item->unique_id));
    EXPECT_TRUE(waitFor([&] { return removals == 1; }));
    EXPECT_TRUE(m_store.items().empty());

    // Removing an unknown id writes nothing.
    fs::remove(m_root / "local.json");
    EXPECT_FALSE(m_store.removeItem(QStringLiteral("local-gone")));
    EXPECT_FALSE(fs::exists(m_root / "local.json"));
}

} // namespace
} // namespace kx::elements
