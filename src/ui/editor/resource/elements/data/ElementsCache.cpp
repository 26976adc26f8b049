#include "ui/editor/resource/elements/data/ElementsCache.h"

#include "utils/Paths.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <spdlog/spdlog.h>

namespace fs = std::filesystem;

namespace kx::elements {

namespace {

const QLatin1String kStamp("fetchedAtSecs");
const QLatin1String kRows("rows");

bool isFresh(const QJsonObject& envelope, std::int64_t maxAgeSecs, std::int64_t nowSecs)
{
    const std::int64_t stamp = envelope.value(kStamp).toInteger(0);
    if (stamp <= 0)
        return false;
    if (stamp > nowSecs)
        return true; // the clock was set back
    return nowSecs - stamp <= maxAgeSecs;
}

QJsonObject envelope(std::int64_t nowSecs, QJsonArray rows)
{
    return QJsonObject { { kStamp, static_cast<qint64>(nowSecs) }, { kRows, std::move(rows) } };
}

std::vector<ElementsMaterial> storedMaterials(const QJsonArray& array)
{
    std::vector<ElementsMaterial> out;
    out.reserve(static_cast<std::size_t>(array.size()));
    for (const QJsonValue& v : array) {
        if (!v.isObject())
            continue;
        if (auto m = elementsMaterialFromStoreJson(v.toObject()))
            out.push_back(std::move(*m));
    }
    return out;
}

QJsonArray materialsToJson(const std::vector<ElementsMaterial>& materials)
{
    QJsonArray out;
    for (const ElementsMaterial& m : materials)
        out.append(elementsMaterialToJson(m));
    return out;
}

QString sha1Hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

} // namespace

std::optional<QJsonObject> readJson(const fs::path& path)
{
    QFile file(toQString(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject()) {
        spdlog::warn("ElementsCache: {} is not a JSON object, ignoring", pathToUtf8(path));
        return std::nullopt;
    }
    return doc.object();
}

bool writeJson(const fs::path& path, const QJsonObject& object)
{
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    QSaveFile file(toQString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        spdlog::warn("ElementsCache: cannot open {} for writing", pathToUtf8(path));
        return false;
    }
    file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    if (!file.commit()) {
        spdlog::warn("ElementsCache: commit failed for {}", pathToUtf8(path));
        return false;
    }
    return true;
}

bool ElementsCache::isAggregationFresh(std::int64_t maxAgeSecs, std::int64_t nowSecs) const
{
    const auto object = readJson(m_root / "aggregation.json");
    return object && isFresh(*object, maxAgeSecs, nowSecs);
}

std::optional<std::vector<ElementsAggregationSection>> ElementsCache::loadAggregation() const
{
    const auto object = readJson(m_root / "aggregation.json");
    if (!object)
        return std::nullopt;
    std::vector<ElementsAggregationSection> rows;
    for (const QJsonValue& v : object->value(kRows).toArray()) {
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        ElementsAggregationSection row;
        row.unique_id = o.value(QLatin1String("category_id")).toString();
        if (row.unique_id.isEmpty())
            continue;
        row.name = o.value(QLatin1String("name")).toString();
        row.layout = o.value(QLatin1String("layout")).toString();
        row.materials = storedMaterials(o.value(QLatin1String("materials")).toArray());
        rows.push_back(std::move(row));
    }
    return rows;
}

void ElementsCache::saveAggregation(const std::vector<ElementsAggregationSection>& rows, std::int64_t nowSecs) const
{
    QJsonArray array;
    for (const ElementsAggregationSection& row : rows) {
        array.append(QJsonObject { { QStringLiteral("category_id"), row.unique_id },
            { QStringLiteral("name"), row.name }, { QStringLiteral("layout"), row.layout },
            { QStringLiteral("materials"), materialsToJson(row.materials) } });
    }
    writeJson(m_root / "aggregation.json", envelope(nowSecs, std::move(array)));
}

std::optional<std::vector<ElementsCategory>> ElementsCache::loadCategories() const
{
    const auto object = readJson(m_root / "categories.json");
    if (!object)
        return std::nullopt;
    std::vector<ElementsCategory> out;
    for (const QJsonValue& v : object->value(kRows).toArray()) {
        if (!v.isObject())
            continue;
        if (auto c = elementsCategoryFromCacheJson(v.toObject()))
            out.push_back(std::move(*c));
    }
    return out;
}

void ElementsCache::saveCategories(const std::vector<ElementsCategory>& categories, std::int64_t nowSecs) const
{
    QJsonArray array;
    for (const ElementsCategory& c : categories)
        array.append(elementsCategoryToJson(c));
    writeJson(m_root / "categories.json", envelope(nowSecs, std::move(array)));
}

std::optional<ElementsMaterialPage> ElementsCache::loadCategoryPage(
    const QString& categoryId, std::int64_t maxAgeSecs, std::int64_t nowSecs) const
{
    const auto object = readJson(categoryPagePath(categoryId));
    if (!object || !isFresh(*object, maxAgeSecs, nowSecs))
        return std::nullopt;
    ElementsMaterialPage page;
    page.list = storedMaterials(object->value(kRows).toArray());
    page.layout = object->value(QLatin1String("layout")).toString();
    page.page_num = object->value(QLatin1String("page_num")).toInt(0);
    page.page_size = object->value(QLatin1String("page_size")).toInt(0);
    page.count = object->value(QLatin1String("count")).toInt(0);
    return page;
}

void ElementsCache::saveCategoryPage(
    const QString& categoryId, const ElementsMaterialPage& page, std::int64_t nowSecs) const
{
    QJsonObject object = envelope(nowSecs, materialsToJson(page.list));
    object.insert(QStringLiteral("layout"), page.layout);
    object.insert(QStringLiteral("page_num"), page.page_num);
    object.insert(QStringLiteral("page_size"), page.page_size);
    object.insert(QStringLiteral("count"), page.count);
    writeJson(categoryPagePath(categoryId), object);
}

fs::path ElementsCache::categoryPagePath(const QString& categoryId) const
{
    return m_root / toFsPath(QStringLiteral("category-") + sha1Hex(categoryId) + QStringLiteral(".json"));
}

QString ElementsCache::fileStem(const QString& id)
{
    bool plain = !id.isEmpty();
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_'
            || u == u'-';
        if (!ok) {
            plain = false;
            break;
        }
    }
    return plain ? id : sha1Hex(id);
}

QString ElementsCache::assetExtension(const QString& suffix)
{
    static const QStringList known { QStringLiteral("svg"), QStringLiteral("png"), QStringLiteral("jpg"),
        QStringLiteral("jpeg"), QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("mp4"),
        QStringLiteral("flowsvg"), QStringLiteral("flowframe") };
    const QString lower = suffix.toLower();
    return known.contains(lower) ? lower : QStringLiteral("png");
}

fs::path ElementsCache::assetPath(const ElementsMaterial& material) const
{
    return filesDir() / toFsPath(fileStem(material.unique_id) + QLatin1Char('.') + assetExtension(material.suffix));
}

fs::path ElementsCache::mockupPath(const QString& elementId) const
{
    return filesDir() / toFsPath(fileStem(elementId) + QStringLiteral("-mockup.png"));
}

fs::path ElementsCache::overlayPath(const QString& elementId) const
{
    return filesDir() / toFsPath(fileStem(elementId) + QStringLiteral("-overlay.png"));
}

fs::path ElementsCache::underlayPath(const QString& elementId) const
{
    return filesDir() / toFsPath(fileStem(elementId) + QStringLiteral("-underlay.png"));
}

fs::path ElementsCache::embeddedImagePath(const QString& layerId, const QString& fallbackKey) const
{
    return filesDir() / toFsPath(fileStem(layerId.isEmpty() ? fallbackKey : layerId) + QStringLiteral("-emb.png"));
}

} // namespace kx::elements
