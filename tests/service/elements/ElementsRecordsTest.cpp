// The elements records: the stored form every elements file uses, and the readers of the
// service's answers (ids as strings or numbers, strict thumbnail and tag readings, damaged bodies).
#include "service/elements/ElementsRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kx {
namespace {

QJsonObject parseObject(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

ElementsMaterial fullMaterial()
{
    ElementsMaterial m;
    m.unique_id = QStringLiteral("m-1");
    m.category_id = QStringLiteral("c-9");
    m.name = QStringLiteral("Stern \u00e9toile");
    m.type = QStringLiteral("mask");
    m.suffix = QStringLiteral("flowframe");
    m.download_url = QStringLiteral("https://example.invalid/a.bin");
    m.thumbnail = QStringLiteral("https://example.invalid/t.png");
    m.author = QStringLiteral("someone");
    m.file_md5 = QStringLiteral("0123456789abcdef");
    m.tags = { QStringLiteral("star"), QStringLiteral("gold") };
    m.local_path = QStringLiteral("/tmp/x/m-1.flowframe");
    m.width = 512.5;
    m.heigth = 256.25;
    m.mediaType = 2;
    m.duration_ms = 9'000'000'000'123LL;
    m.created_at_ms = 1'700'000'000'000LL;
    m.order = -3;
    m.recommend = true;
    m.imported = true;
    return m;
}

TEST(ElementsStoredForm, MaterialsRoundTrip)
{
    struct Case {
        const char* name;
        std::function<void(ElementsMaterial&)> edit;
    };
    const Case cases[] = {
        { "every field set", [](ElementsMaterial&) {} },
        { "only an id",
            [](ElementsMaterial& m) {
                m = ElementsMaterial {};
                m.unique_id = QStringLiteral("only");
            } },
        { "imported element",
            [](ElementsMaterial& m) {
                m.unique_id = QStringLiteral("local-1b4e28ba-2fa1-11d2-883f-0016d3cca427");
                m.type = QStringLiteral("element");
            } },
        { "large 64-bit values",
            [](ElementsMaterial& m) {
                m.created_at_ms = INT64_MAX;
                m.duration_ms = INT64_MIN + 1;
            } },
        { "no tags", [](ElementsMaterial& m) { m.tags.clear(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ElementsMaterial m = fullMaterial();
        c.edit(m);
        const QJsonObject o = elementsMaterialToJson(m);
        // Every key is written, empty texts included; the height travels under "heigth".
        EXPECT_EQ(o.size(), 19);
        EXPECT_TRUE(o.contains(QLatin1String("heigth")));
        EXPECT_FALSE(o.contains(QLatin1String("height")));
        // Through bytes, as the files carry it.
        const QJsonObject back = QJsonDocument::fromJson(QJsonDocument(o).toJson(QJsonDocument::Compact)).object();
        const auto read = elementsMaterialFromStoreJson(back);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, m);
        // The service reader reads the stored form too, without the two local keys.
        ElementsMaterial service = elementsMaterialFromJson(back);
        EXPECT_TRUE(service.local_path.isEmpty());
        EXPECT_FALSE(service.imported);
        service.local_path = m.local_path;
        service.imported = m.imported;
        EXPECT_EQ(service, m);
    }
}

TEST(ElementsStoredForm, MaterialReadingRules)
{
    // Ids and texts given as numbers read as their digits; a fraction as its decimal text.
    auto m = elementsMaterialFromStoreJson(parseObject(R"({"unique_id":123,"name":4.5,"author":true})"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->unique_id, QStringLiteral("123"));
    EXPECT_EQ(m->name, QStringLiteral("4.5"));
    EXPECT_EQ(m->author, QStringLiteral("true"));

    // Missing, empty or null ids are rejected.
    EXPECT_FALSE(elementsMaterialFromStoreJson(parseObject(R"({"name":"x"})")));
    EXPECT_FALSE(elementsMaterialFromStoreJson(parseObject(R"({"unique_id":""})")));
    EXPECT_FALSE(elementsMaterialFromStoreJson(parseObject(R"({"unique_id":null})")));
    EXPECT_FALSE(elementsMaterialFromStoreJson(parseObject(R"({"unique_id":{"a":1}})")));

    // "height" is not the height; with both keys only "heigth" counts.
    m = elementsMaterialFromStoreJson(parseObject(R"({"unique_id":"a","height":50})"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->heigth, 0.0);
    m = elementsMaterialFromStoreJson(parseObject(R"({"unique_id":"a","height":50,"heigth":70})"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->heigth, 70.0);

    // Strict readings: a thumbnail given as a string, tags that are strings or hold empty or
    // non-string names are passed over.
    m = elementsMaterialFromStoreJson(parseObject(
        R"({"unique_id":"a","thumbnail":"https://x/t.png","tags":["plain",{"name":""},{"name":7},{"name":"kept"}]})"));
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->thumbnail.isEmpty());
    EXPECT_EQ(m->tags, QStringList { QStringLiteral("kept") });

    // Numbers of the wrong kind fall back to 0; 64-bit values accept digit strings.
    m = elementsMaterialFromStoreJson(parseObject(
        R"({"unique_id":"a","order":2.5,"mediaType":"2","width":"10","duration_ms":"1234567890123","created_at_ms":[1],"recommend":1,"imported":"true"})"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->order, 0);
    EXPECT_EQ(m->mediaType, 0);
    EXPECT_EQ(m->width, 0.0);
    EXPECT_EQ(m->duration_ms, 1234567890123LL);
    EXPECT_EQ(m->created_at_ms, 0);
    EXPECT_FALSE(m->recommend);
    EXPECT_FALSE(m->imported);
}

TEST(ElementsStoredForm, CategoriesRoundTripAndDefaults)
{
    ElementsCategory c;
    c.unique_id = QStringLiteral("cat");
    c.name = QStringLiteral("Hot");
    c.type = QStringLiteral("sticker");
    c.node_type = QStringLiteral("leaf");
    c.layout = QStringLiteral("grid");
    c.parent_id = QStringLiteral("p");
    c.level = 2;
    c.count = 40;
    c.sort_index = -1;
    c.isMarkHidden = true;
    c.display_in_kx = false;
    c.group_type = QStringLiteral("mask");
    c.group_name = QStringLiteral("Masks");
    const QJsonObject o = elementsCategoryToJson(c);
    EXPECT_EQ(o.size(), 13);
    EXPECT_EQ(elementsCategoryFromCacheJson(o), c);

    // An empty group type takes the type.
    c.group_type.clear();
    const auto noGroup = elementsCategoryFromCacheJson(elementsCategoryToJson(c));
    ASSERT_TRUE(noGroup);
    EXPECT_EQ(noGroup->group_type, QStringLiteral("sticker"));

    // Flags default to shown and not hidden; numbers only count when whole JSON numbers.
    const auto bare = elementsCategoryFromCacheJson(parseObject(R"({"unique_id":5,"sort_index":"3","level":1.5})"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->unique_id, QStringLiteral("5"));
    EXPECT_TRUE(bare->display_in_kx);
    EXPECT_FALSE(bare->isMarkHidden);
    EXPECT_EQ(bare->sort_index, 0);
    EXPECT_EQ(bare->level, 0);
    EXPECT_FALSE(elementsCategoryFromCacheJson(parseObject(R"({"name":"no id"})")));
    const auto zeroFlag = elementsCategoryFromCacheJson(parseObject(R"({"unique_id":"z","display_in_kx":0})"));
    ASSERT_TRUE(zeroFlag);
    EXPECT_TRUE(zeroFlag->display_in_kx);
}

TEST(ElementsServiceAnswers, CategoryTreeIsFlattenedWithNearestGroup)
{
    const QByteArray body = R"({"code":0,"data":{"categorys":[
        {"unique_id":"top","type":"sticker","name":"Top leaf","children":[]},
        {"name":"Hot","type":"sticker","children":[
            {"unique_id":7,"name":"Seven","type":"x"},
            {"unique_id":"own","type":"x","group_type":"mine","group_name":"Mine"},
            {"name":"Inner","type":"deep","children":[{"unique_id":"deep1","children":{"a":1}}]},
            {"name":"no id"},
            "not an object"]}]}})";
    const auto cats = parseElementsCategoriesResponse(body);
    ASSERT_EQ(cats.size(), 4u);
    EXPECT_EQ(cats[0].unique_id, QStringLiteral("top"));
    EXPECT_EQ(cats[0].group_type, QStringLiteral("sticker"));
    EXPECT_EQ(cats[0].group_name, QString());
    EXPECT_EQ(cats[1].unique_id, QStringLiteral("7"));
    EXPECT_EQ(cats[1].group_type, QStringLiteral("sticker"));
    EXPECT_EQ(cats[1].group_name, QStringLiteral("Hot"));
    EXPECT_EQ(cats[2].group_type, QStringLiteral("mine"));
    EXPECT_EQ(cats[2].group_name, QStringLiteral("Mine"));
    EXPECT_EQ(cats[3].unique_id, QStringLiteral("deep1"));
    EXPECT_EQ(cats[3].group_type, QStringLiteral("deep"));
    EXPECT_EQ(cats[3].group_name, QStringLiteral("Inner"));
}

TEST(ElementsServiceAnswers, PagesAndDetail)
{
    const QByteArray aggregation = R"({"data":{"list":[
        {"unique_id":42,"name":"Hot","layout":"row","materials":[{"unique_id":"a"},{"name":"no id"},{"unique_id":4.5}]},
        {"name":"section without id","materials":[{"unique_id":"lost"}]}],
        "page_info":{"page_num":2,"page_size":10,"count":31}}})";
    const auto page = parseElementsAggregationResponse(aggregation);
    ASSERT_EQ(page.list.size(), 1u);
    EXPECT_EQ(page.list[0].unique_id, QStringLiteral("42"));
    ASSERT_EQ(page.list[0].materials.size(), 2u);
    EXPECT_EQ(page.list[0].materials[1].unique_id, QStringLiteral("4.5"));
    EXPECT_EQ(page.page_num, 2);
    EXPECT_EQ(page.page_size, 10);
    EXPECT_EQ(page.count, 31);

    const auto materials
        = parseElementsMaterialPageResponse(R"({"data":{"list":[{"unique_id":"x"}],"layout":"grid"}})");
    ASSERT_EQ(materials.list.size(), 1u);
    EXPECT_EQ(materials.layout, QStringLiteral("grid"));
    EXPECT_EQ(materials.page_num, 0);

    EXPECT_TRUE(parseElementsMaterialResponse(R"({"data":{"unique_id":"d","heigth":3}})"));
    EXPECT_FALSE(parseElementsMaterialResponse(R"({"data":{}})"));
    EXPECT_FALSE(parseElementsMaterialResponse(R"({"data":{"name":"no id"}})"));

    for (const QByteArray& bad :
        { QByteArray("not json"), QByteArray("[1,2]"), QByteArray(R"({"data":[1]})"), QByteArray() }) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_TRUE(parseElementsCategoriesResponse(bad).empty());
        const auto a = parseElementsAggregationResponse(bad);
        EXPECT_TRUE(a.list.empty());
        EXPECT_EQ(a.count, 0);
        EXPECT_TRUE(parseElementsMaterialPageResponse(bad).list.empty());
        EXPECT_FALSE(parseElementsMaterialResponse(bad));
    }
}

} // namespace
} // namespace kx
