#include "service/elements/ElementsRecords.h"

#include <QJsonDocument>
#include <QVariant>

namespace kx {

QString elementsJsonText(const QJsonValue& value)
{
    if (value.isArray() || value.isObject())
        return {};
    return value.toVariant().toString();
}

std::int64_t elementsJsonInt64(const QJsonValue& value)
{
    if (value.isArray() || value.isObject())
        return 0;
    return value.toVariant().toLongLong();
}

ElementsCategory elementsCategoryFromJson(const QJsonObject& node)
{
    ElementsCategory c;
    c.unique_id = elementsJsonText(node.value(QLatin1String("unique_id")));
    c.name = elementsJsonText(node.value(QLatin1String("name")));
    c.type = elementsJsonText(node.value(QLatin1String("type")));
    c.node_type = elementsJsonText(node.value(QLatin1String("node_type")));
    c.layout = elementsJsonText(node.value(QLatin1String("layout")));
    c.parent_id = elementsJsonText(node.value(QLatin1String("parent_id")));
    c.level = node.value(QLatin1String("level")).toInt(0);
    c.count = node.value(QLatin1String("count")).toInt(0);
    c.sort_index = node.value(QLatin1String("sort_index")).toInt(0);
    c.isMarkHidden = node.value(QLatin1String("isMarkHidden")).toBool(false);
    c.display_in_kx = node.value(QLatin1String("display_in_kx")).toBool(true);
    c.group_type = elementsJsonText(node.value(QLatin1String("group_type")));
    c.group_name = elementsJsonText(node.value(QLatin1String("group_name")));
    return c;
}

void flattenElementsCategories(
    const QJsonArray& nodes, const QString& parentType, const QString& parentName, std::vector<ElementsCategory>& out)
{
    for (const QJsonValue& v : nodes) {
        if (!v.isObject())
            continue;
        const QJsonObject node = v.toObject();
        const QJsonArray children = node.value(QLatin1String("children")).toArray();
        if (children.isEmpty()) {
            ElementsCategory c = elementsCategoryFromJson(node);
            if (c.unique_id.isEmpty())
                continue;
            if (c.group_type.isEmpty())
                c.group_type = parentType.isEmpty() ? c.type : parentType;
            if (c.group_name.isEmpty())
                c.group_name = parentName;
            out.push_back(std::move(c));
        } else {
            flattenElementsCategories(children, elementsJsonText(node.value(QLatin1String("type"))),
                elementsJsonText(node.value(QLatin1String("name"))), out);
        }
    }
}

QJsonObject elementsPayload(const QByteArray& body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return {};
    return doc.object().value(QLatin1String("data")).toObject();
}

ElementsMaterial elementsMaterialFromJson(const QJsonObject& o)
{
    ElementsMaterial m;
    m.unique_id = elementsJsonText(o.value(QLatin1String("unique_id")));
    m.category_id = elementsJsonText(o.value(QLatin1String("category_id")));
    m.name = elementsJsonText(o.value(QLatin1String("name")));
    m.type = elementsJsonText(o.value(QLatin1String("type")));
    m.suffix = elementsJsonText(o.value(QLatin1String("suffix")));
    m.download_url = elementsJsonText(o.value(QLatin1String("download_url")));
    m.thumbnail = o.value(QLatin1String("thumbnail")).toObject().value(QLatin1String("address")).toString();
    m.author = elementsJsonText(o.value(QLatin1String("author")));
    m.file_md5 = elementsJsonText(o.value(QLatin1String("file_md5")));
    for (const QJsonValue& t : o.value(QLatin1String("tags")).toArray()) {
        const QString name = t.toObject().value(QLatin1String("name")).toString();
        if (!name.isEmpty())
            m.tags.push_back(name);
    }
    m.width = o.value(QLatin1String("width")).toDouble(0);
    m.heigth = o.value(QLatin1String("heigth")).toDouble(0);
    m.mediaType = o.value(QLatin1String("mediaType")).toInt(0);
    m.duration_ms = elementsJsonInt64(o.value(QLatin1String("duration_ms")));
    m.created_at_ms = elementsJsonInt64(o.value(QLatin1String("created_at_ms")));
    m.order = o.value(QLatin1String("order")).toInt(0);
    m.recommend = o.value(QLatin1String("recommend")).toBool(false);
    return m;
}

std::vector<ElementsMaterial> elementsMaterialsFromJson(const QJsonArray& array)
{
    std::vector<ElementsMaterial> out;
    out.reserve(static_cast<std::size_t>(array.size()));
    for (const QJsonValue& v : array) {
        if (!v.isObject())
            continue;
        ElementsMaterial m = elementsMaterialFromJson(v.toObject());
        if (!m.unique_id.isEmpty())
            out.push_back(std::move(m));
    }
    return out;
}

ElementsPageInfo elementsPageInfoFromJson(const QJsonObject& o)
{
    return { o.value(QLatin1String("page_num")).toInt(0), o.value(QLatin1String("page_size")).toInt(0),
        o.value(QLatin1String("count")).toInt(0) };
}

std::vector<ElementsCategory> parseElementsCategoriesResponse(const QByteArray& body)
{
    std::vector<ElementsCategory> out;
    flattenElementsCategories(elementsPayload(body).value(QLatin1String("categorys")).toArray(), {}, {}, out);
    return out;
}

ElementsAggregationPage parseElementsAggregationResponse(const QByteArray& body)
{
    const QJsonObject data = elementsPayload(body);
    ElementsAggregationPage page;
    for (const QJsonValue& v : data.value(QLatin1String("list")).toArray()) {
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        ElementsAggregationSection s;
        s.unique_id = elementsJsonText(o.value(QLatin1String("unique_id")));
        if (s.unique_id.isEmpty())
            continue;
        s.name = elementsJsonText(o.value(QLatin1String("name")));
        s.layout = elementsJsonText(o.value(QLatin1String("layout")));
        s.materials = elementsMaterialsFromJson(o.value(QLatin1String("materials")).toArray());
        page.list.push_back(std::move(s));
    }
    const ElementsPageInfo info = elementsPageInfoFromJson(data.value(QLatin1String("page_info")).toObject());
    page.page_num = info.page_num;
    page.page_size = info.page_size;
    page.count = info.count;
    return page;
}

ElementsMaterialPage parseElementsMaterialPageResponse(const QByteArray& body)
{
    const QJsonObject data = elementsPayload(body);
    ElementsMaterialPage page;
    page.list = elementsMaterialsFromJson(data.value(QLatin1String("list")).toArray());
    const ElementsPageInfo info = elementsPageInfoFromJson(data.value(QLatin1String("page_info")).toObject());
    page.page_num = info.page_num;
    page.page_size = info.page_size;
    page.count = info.count;
    page.layout = elementsJsonText(data.value(QLatin1String("layout")));
    return page;
}

std::optional<ElementsMaterial> parseElementsMaterialResponse(const QByteArray& body)
{
    const QJsonObject data = elementsPayload(body);
    if (data.isEmpty())
        return std::nullopt;
    ElementsMaterial m = elementsMaterialFromJson(data);
    if (m.unique_id.isEmpty())
        return std::nullopt;
    return m;
}

QJsonObject elementsCategoryToJson(const ElementsCategory& c)
{
    return QJsonObject {
        { QStringLiteral("unique_id"), c.unique_id },
        { QStringLiteral("name"), c.name },
        { QStringLiteral("type"), c.type },
        { QStringLiteral("node_type"), c.node_type },
        { QStringLiteral("layout"), c.layout },
        { QStringLiteral("parent_id"), c.parent_id },
        { QStringLiteral("level"), c.level },
        { QStringLiteral("count"), c.count },
        { QStringLiteral("sort_index"), c.sort_index },
        { QStringLiteral("isMarkHidden"), c.isMarkHidden },
        { QStringLiteral("display_in_kx"), c.display_in_kx },
        { QStringLiteral("group_type"), c.group_type },
        { QStringLiteral("group_name"), c.group_name },
    };
}

std::optional<ElementsCategory> elementsCategoryFromCacheJson(const QJsonObject& object)
{
    ElementsCategory c = elementsCategoryFromJson(object);
    if (c.unique_id.isEmpty())
        return std::nullopt;
    if (c.group_type.isEmpty())
        c.group_type = c.type;
    return c;
}

QJsonObject elementsMaterialToJson(const ElementsMaterial& m)
{
    QJsonArray tags;
    for (const QString& t : m.tags)
        tags.append(QJsonObject { { QStringLiteral("name"), t } });
    return QJsonObject {
        { QStringLiteral("unique_id"), m.unique_id },
        { QStringLiteral("category_id"), m.category_id },
        { QStringLiteral("name"), m.name },
        { QStringLiteral("type"), m.type },
        { QStringLiteral("suffix"), m.suffix },
        { QStringLiteral("download_url"), m.download_url },
        { QStringLiteral("thumbnail"), QJsonObject { { QStringLiteral("address"), m.thumbnail } } },
        { QStringLiteral("author"), m.author },
        { QStringLiteral("file_md5"), m.file_md5 },
        { QStringLiteral("tags"), tags },
        { QStringLiteral("local_path"), m.local_path },
        { QStringLiteral("width"), m.width },
        { QStringLiteral("heigth"), m.heigth },
        { QStringLiteral("mediaType"), m.mediaType },
        { QStringLiteral("duration_ms"), static_cast<qint64>(m.duration_ms) },
        { QStringLiteral("created_at_ms"), static_cast<qint64>(m.created_at_ms) },
        { QStringLiteral("order"), m.order },
        { QStringLiteral("recommend"), m.recommend },
        { QStringLiteral("imported"), m.imported },
    };
}

std::optional<ElementsMaterial> elementsMaterialFromStoreJson(const QJsonObject& object)
{
    ElementsMaterial m = elementsMaterialFromJson(object);
    if (m.unique_id.isEmpty())
        return std::nullopt;
    m.local_path = elementsJsonText(object.value(QLatin1String("local_path")));
    m.imported = object.value(QLatin1String("imported")).toBool(false);
    return m;
}

} // namespace kx
