// The pictogram cache: memory budget and recency, dump files that survive a restart, raw levels,
// removal and rekeying, damaged dumps and time slices.
#include "core/pictogram/PictogramCache.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

using kx::PictogramCache;
using kx::test::LogCapture;
using kx::test::TempDir;

std::vector<float> levels(std::size_t n, float start = 0.0f)
{
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = start + float(i) / float(n);
    }
    return v;
}

class PictogramCacheDisk : public ::testing::Test {
protected:
    TempDir dir { "kx-pictocache" };
    QString folder() const { return QString::fromStdString((dir.path() / "kx" / "pictogram").string()); }
};

TEST_F(PictogramCacheDisk, HitAfterRestartFromDumpFiles)
{
    const std::string key = "/media/clip one.mp4";
    {
        PictogramCache cache(64 << 20, folder());
        cache.store(key, levels(480));
        cache.storeRawLevels(key, levels(480, 0.5f));
        ASSERT_TRUE(cache.find(key));
    }
    PictogramCache restarted(64 << 20, folder());
    EXPECT_FALSE(restarted.find(key)); // memory is empty after a restart
    const auto loaded = restarted.loadFromDisk(key);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, levels(480));
    EXPECT_EQ(restarted.find(key), loaded); // now in memory
    EXPECT_EQ(restarted.levelsFor(key), levels(480, 0.5f));

    // File layout: 36-character name, little-endian floats, no header; raw beside it.
    const QString name = PictogramCache::dumpFileNameFor(key);
    EXPECT_EQ(name.size(), 36);
    EXPECT_TRUE(name.endsWith("_480"));
    QFile file(folder() + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_EQ(bytes.size(), 480 * 4);
    float second = 0;
    std::memcpy(&second, bytes.constData() + 4, 4);
    EXPECT_FLOAT_EQ(second, 1.0f / 480.0f);
    EXPECT_TRUE(QFileInfo::exists(folder() + "/" + name + "_raw"));
    EXPECT_FALSE(QFileInfo::exists(folder() + "/" + name + ".tmp"));
}

TEST_F(PictogramCacheDisk, LeastRecentlyUsedIsEvictedFromMemoryOnly)
{
    PictogramCache cache(100, folder()); // room for two 10-level entries
    cache.store("a", levels(10));
    cache.store("b", levels(10));
    EXPECT_TRUE(cache.find("a")); // a becomes the most recent
    cache.store("c", levels(10));
    EXPECT_FALSE(cache.find("b"));
    EXPECT_TRUE(cache.find("a"));
    EXPECT_TRUE(cache.find("c"));
    EXPECT_EQ(cache.totalBytes(), 80);
    EXPECT_TRUE(cache.loadFromDisk("b")); // the dump stays; loading it evicts "a", now the oldest
    EXPECT_FALSE(cache.find("a"));

    cache.setSoftLimitBytes(-1); // ignored
    EXPECT_EQ(cache.totalBytes(), 80);
    cache.setSoftLimitBytes(40);
    EXPECT_EQ(cache.totalBytes(), 40);

    // An entry larger than the budget goes at once, with everything behind it.
    cache.store("huge", levels(100));
    EXPECT_FALSE(cache.find("huge"));
    EXPECT_EQ(cache.totalBytes(), 0);

    PictogramCache none(0, folder());
    none.store("x", levels(3));
    EXPECT_FALSE(none.find("x"));
}

TEST_F(PictogramCacheDisk, RemoveAndRekey)
{
    PictogramCache cache(1 << 20, folder());
    cache.store("k", levels(20));
    cache.storeRawLevels("k", levels(20, 1.0f));
    const QString dump = cache.dumpPathFor("k");
    ASSERT_TRUE(QFileInfo::exists(dump));
    EXPECT_TRUE(cache.remove("k"));
    EXPECT_FALSE(cache.find("k"));
    EXPECT_FALSE(QFileInfo::exists(dump));
    EXPECT_TRUE(cache.levelsFor("k")); // raw levels are untouched

    // Only on disk: the file goes, but no memory entry was dropped.
    {
        PictogramCache other(1 << 20, folder());
        other.store("disk", levels(5));
    }
    EXPECT_FALSE(cache.remove("disk"));
    EXPECT_FALSE(QFileInfo::exists(cache.dumpPathFor("disk")));
    EXPECT_FALSE(cache.remove(""));

    cache.store("old", levels(8));
    cache.rekey("old", "new");
    EXPECT_EQ(cache.find("new"), levels(8));
    EXPECT_TRUE(cache.find("old"));
    EXPECT_TRUE(QFileInfo::exists(cache.dumpPathFor("new")));
    cache.rekey("absent", "target");
    cache.rekey("old", "old");
    cache.rekey("", "x");
    EXPECT_FALSE(cache.find("target"));
    EXPECT_FALSE(cache.find("x"));
}

TEST_F(PictogramCacheDisk, DamagedDumpsAreMisses)
{
    PictogramCache cache(1 << 20, folder());
    LogCapture log;
    for (const int size : { 10, 0 }) {
        QFile file(cache.dumpPathFor("bad"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(size, '\x01'));
        file.close();
        EXPECT_FALSE(cache.loadFromDisk("bad"));
        EXPECT_TRUE(log.contains("PictogramCache: malformed dump '") && log.contains("size=" + std::to_string(size)));
    }
    EXPECT_FALSE(cache.loadFromDisk("never-written"));
    EXPECT_FALSE(cache.levelsFor("never-written"));
}

TEST(PictogramCacheMemory, EmptyLocationKeepsEverythingInMemory)
{
    PictogramCache cache(1 << 20, QString());
    EXPECT_TRUE(cache.dumpPathFor("k").isEmpty());
    cache.store("k", levels(4));
    cache.storeRawLevels("k", levels(4));
    EXPECT_TRUE(cache.find("k"));
    EXPECT_TRUE(cache.levelsFor("k"));
    EXPECT_FALSE(cache.loadFromDisk("k"));
    cache.store("", levels(4));
    EXPECT_FALSE(cache.find(""));
    // An empty pictogram is remembered in memory (the source is known), with no file.
    cache.store("silent", {});
    const auto found = cache.find("silent");
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->empty());
}

TEST(PictogramCacheSlice, TimeRanges)
{
    const std::vector<float> all(10000, 0.5f);
    struct Case {
        std::int64_t beginUs, durationUs;
        std::size_t first, count;
    };
    const Case cases[] = {
        { 1'000'000, 500'000, 480, 240 },
        { 0, 1'000'000, 0, 480 },
        { -1, 1'000'000, 0, 0 },
        { 0, 0, 0, 0 },
        { 30'000'000, 1'000'000, 0, 0 }, // past the end
        { 20'000'000, 5'000'000, 9600, 400 }, // cut at the end
        { std::numeric_limits<std::int64_t>::max() - 5, 100, 0, 0 },
        { 0, std::numeric_limits<std::int64_t>::max(), 0, 10000 },
    };
    for (const Case& c : cases) {
        const auto view = PictogramCache::sliceFor(all, c.beginUs, c.durationUs);
        EXPECT_EQ(view.size(), c.count) << c.beginUs << "+" << c.durationUs;
        if (c.count) {
            EXPECT_EQ(view.data(), all.data() + c.first);
        }
    }
    EXPECT_TRUE(PictogramCache::sliceFor({}, 0, 100).empty());
}

} // namespace
