// The elements catalogue cache: freshness stamps, the three catalogue files (damaged ones read as
// none and are rewritten) and the artwork file names.
#include "ui/editor/resource/elements/data/ElementsCache.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QCryptographicHash>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace kx::elements {
namespace {

using test::readFile;
using test::writeFile;

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kNow = 1'800'000'000;

ElementsMaterial material(const char* id, const char* suffix = "png")
{
    ElementsMaterial m;
    m.unique_id = QString::fromUtf8(id);
    m.suffix = QString::fromUtf8(suffix);
    m.heigth = 12;
    return m;
}

std::string sha1(const std::string& text)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha1).toHex().toStdString();
}

class ElementsCacheTest : public ::testing::Test {
protected:
    test::TempDir m_dir { "kx-elements-cache" };
    fs::path m_root = m_dir.path() / "kx" / "library" / "elements"; // not created yet
    ElementsCache m_cache { m_root };
};

TEST_F(ElementsCacheTest, FreshnessFollowsTheStamp)
{
    EXPECT_FALSE(m_cache.isAggregationFresh(kDay, kNow)); // no file
    struct Case {
        const char* name;
        std::string content;
        bool fresh;
    };
    const auto stamped
        = [](std::int64_t stamp) { return "{\"fetchedAtSecs\":" + std::to_string(stamp) + ",\"rows\":[]}"; };
    const Case cases[] = {
        { "age equal to the maximum", stamped(kNow - kDay), true },
        { "one second older", stamped(kNow - kDay - 1), false },
        { "an hour in the future", stamped(kNow + 3600), true },
        { "zero stamp", stamped(0), false },
        { "negative stamp", stamped(-5), false },
        { "no stamp", "{\"rows\":[]}", false },
        { "stamp as a string", "{\"fetchedAtSecs\":\"1800000000\"}", false },
        { "no rows, fresh stamp", "{\"fetchedAtSecs\":" + std::to_string(kNow) + "}", true },
        { "an array", "[]", false },
        { "broken bytes", "{\"fetchedAtSecs\":18", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(m_root / "aggregation.json", c.content);
        EXPECT_EQ(m_cache.isAggregationFresh(kDay, kNow), c.fresh);
        writeFile(m_cache.categoryPagePath(QStringLiteral("c1")), c.content);
        EXPECT_EQ(m_cache.loadCategoryPage(QStringLiteral("c1"), kDay, kNow).has_value(), c.fresh);
    }
}

TEST_F(ElementsCacheTest, CatalogueFilesRoundTripIntoAMissingRoot)
{
    ElementsAggregationSection hot;
    hot.unique_id = QStringLiteral("hot");
    hot.name = QStringLiteral("Hot");
    hot.layout = QStringLiteral("row");
    hot.materials = { material("a"), material("b", "svg") };
    ElementsAggregationSection empty;
    empty.unique_id = QStringLiteral("empty");
    m_cache.saveAggregation({ hot, empty }, kNow);
    ASSERT_TRUE(fs::exists(m_root / "aggregation.json"));
    const std::string bytes = readFile(m_root / "aggregation.json");
    EXPECT_EQ(bytes.find('\n'), std::string::npos); // compact
    EXPECT_NE(bytes.find("\"category_id\":\"hot\""), std::string::npos);
    const auto rows = m_cache.loadAggregation();
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0], hot);
    EXPECT_EQ((*rows)[1], empty);
    EXPECT_TRUE(m_cache.isAggregationFresh(kDay, kNow + kDay));

    ElementsCategory c;
    c.unique_id = QStringLiteral("c");
    c.type = QStringLiteral("sticker");
    c.group_type = QStringLiteral("sticker");
    ElementsCategory d = c;
    d.unique_id = QStringLiteral("d");
    m_cache.saveCategories({ d, c }, kNow);
    const auto cats = m_cache.loadCategories();
    ASSERT_TRUE(cats);
    EXPECT_EQ(*cats, (std::vector<ElementsCategory> { d, c }));

    ElementsMaterialPage page;
    page.list = { material("p1"), material("p2") };
    page.layout = QStringLiteral("grid");
    page.page_num = 1;
    page.page_size = 40;
    page.count = 2;
    const QString id = QStringLiteral("weird/id:1");
    m_cache.saveCategoryPage(id, page, kNow);
    EXPECT_EQ(m_cache.loadCategoryPage(id, kDay, kNow + 10), page);
    EXPECT_FALSE(m_cache.loadCategoryPage(id, kDay, kNow + kDay + 1));
    EXPECT_FALSE(m_cache.loadCategoryPage(QStringLiteral("other"), kDay, kNow));
}

TEST_F(ElementsCacheTest, DamagedFilesReadAsNoneAndAreRewritten)
{
    test::LogCapture log;
    writeFile(m_root / "aggregation.json", "[1,2,3]");
    writeFile(m_root / "categories.json", "\xff\xfe garbage");
    EXPECT_FALSE(m_cache.loadAggregation());
    EXPECT_FALSE(m_cache.loadCategories());
    EXPECT_EQ(log.count("ElementsCache: "), 2) << log.dump();
    EXPECT_EQ(log.count("aggregation.json is not a JSON object, ignoring"), 1) << log.dump();

    log.clear();
    fs::remove(m_root / "missing.json");
    EXPECT_FALSE(readJson(m_root / "missing.json"));
    EXPECT_EQ(log.lines().size(), 0u); // a missing file is silent

    m_cache.saveAggregation({}, kNow);
    const auto rows = m_cache.loadAggregation();
    ASSERT_TRUE(rows);
    EXPECT_TRUE(rows->empty());

    // Wrong kinds inside a valid file: the rest still loads.
    writeFile(m_root / "aggregation.json", R"({"fetchedAtSecs":1,"rows":[
        5, {"category_id":7,"name":"number id"}, {"category_id":"","name":"empty"},
        {"category_id":"ok","name":3,"materials":[{"unique_id":"m"},{"name":"no id"},"x",{"unique_id":9}]}]})");
    const auto mixed = m_cache.loadAggregation();
    ASSERT_TRUE(mixed);
    ASSERT_EQ(mixed->size(), 1u);
    EXPECT_EQ((*mixed)[0].unique_id, QStringLiteral("ok"));
    EXPECT_TRUE((*mixed)[0].name.isEmpty());
    ASSERT_EQ((*mixed)[0].materials.size(), 2u);
    EXPECT_EQ((*mixed)[0].materials[1].unique_id, QStringLiteral("9"));

    writeFile(m_root / "categories.json", R"({"rows":{"not":"an array"}})");
    const auto cats = m_cache.loadCategories();
    ASSERT_TRUE(cats);
    EXPECT_TRUE(cats->empty());
}

TEST_F(ElementsCacheTest, FailedWriteIsLoggedAndLeavesTheTargetAlone)
{
    test::LogCapture log;
    // A folder where the page file would go: the save cannot replace it.
    const fs::path blocked = m_cache.categoryPagePath(QStringLiteral("blocked"));
    fs::create_directories(blocked / "keep");
    m_cache.saveCategoryPage(QStringLiteral("blocked"), ElementsMaterialPage {}, kNow);
    EXPECT_EQ(log.count("[warning] ElementsCache: "), 1) << log.dump();
    EXPECT_TRUE(fs::is_directory(blocked / "keep"));
    EXPECT_FALSE(writeJson(blocked, QJsonObject {}));
}

TEST_F(ElementsCacheTest, ArtworkFileNames)
{
    const fs::path files = m_root / "files";
    EXPECT_EQ(
        m_cache.categoryPagePath(QStringLiteral("a/b:c")).filename().string(), "category-" + sha1("a/b:c") + ".json");
    EXPECT_EQ(m_cache.categoryPagePath(QStringLiteral("a/b:c")).filename().string().size(), 54u);

    struct Case {
        const char* id;
        std::string stem;
    };
    const Case stems[] = {
        { "Ab_9-z", "Ab_9-z" },
        { "has blank", sha1("has blank") },
        { "caf\xc3\xa9", sha1("caf\xc3\xa9") },
        { "", sha1("") },
        { "dot.ted", sha1("dot.ted") },
    };
    for (const Case& c : stems) {
        SCOPED_TRACE(c.id);
        const QString id = QString::fromUtf8(c.id);
        EXPECT_EQ(m_cache.mockupPath(id), files / (c.stem + "-mockup.png"));
        EXPECT_EQ(m_cache.overlayPath(id), files / (c.stem + "-overlay.png"));
        EXPECT_EQ(m_cache.underlayPath(id), files / (c.stem + "-underlay.png"));
        EXPECT_EQ(m_cache.assetPath(material(c.id, "svg")), files / (c.stem + ".svg"));
    }

    const std::pair<const char*, const char*> extensions[] = { { "PNG", "png" }, { "tiff", "png" }, { "", "png" },
        { "flowframe", "flowframe" }, { "Jpeg", "jpeg" }, { "mp4", "mp4" } };
    for (const auto& [suffix, extension] : extensions) {
        SCOPED_TRACE(suffix);
        EXPECT_EQ(m_cache.assetPath(material("e1", suffix)), files / (std::string("e1.") + extension));
    }

    EXPECT_EQ(m_cache.embeddedImagePath(QStringLiteral("layer-1"), QStringLiteral("https://x/y.png")),
        files / "layer-1-emb.png");
    EXPECT_EQ(m_cache.embeddedImagePath(QString(), QStringLiteral("https://x/y.png")),
        files / (sha1("https://x/y.png") + "-emb.png"));
    EXPECT_FALSE(fs::exists(m_root)); // names only
}

} // namespace
} // namespace kx::elements
