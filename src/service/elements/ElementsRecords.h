#pragma once
// Records of the service's elements catalogue (stickers, frames, masks) and their JSON forms: the
// readers of the service's answers and the stored form every elements file of the library uses.
// Pure functions on Qt JSON values: no files, no settings, no logging; any thread.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace kx {

// One leaf category of the service's category tree.
struct ElementsCategory {
    QString unique_id;
    QString name;
    QString type;
    QString node_type;
    QString layout;
    QString parent_id;
    int level = 0;
    int count = 0;
    int sort_index = 0;
    bool isMarkHidden = false;
    bool display_in_kx = true;
    QString group_type;
    QString group_name;

    bool operator==(const ElementsCategory&) const = default;
};

// One element of the catalogue, or one the user imported from a file ("local-<uuid>").
struct ElementsMaterial {
    QString unique_id;
    QString category_id;
    QString name;
    QString type;
    QString suffix;
    QString download_url;
    QString thumbnail; // the preview's address; the local file for an imported element
    QString author;
    QString file_md5;
    QStringList tags; // never holds an empty text
    QString local_path;
    double width = 0;
    double heigth = 0; // spelled as the service and the stored form spell it
    std::int32_t mediaType = 0; // 2: animated image
    std::int64_t duration_ms = 0;
    std::int64_t created_at_ms = 0;
    std::int32_t order = 0;
    bool recommend = false;
    bool imported = false;

    bool operator==(const ElementsMaterial&) const = default;
};

// One section of the discover listing.
struct ElementsAggregationSection {
    QString unique_id; // the category behind the section; stored as "category_id" in the cache
    QString name;
    QString layout;
    std::vector<ElementsMaterial> materials;

    bool operator==(const ElementsAggregationSection&) const = default;
};

// The libraries' name of a discover section.
using ElementsAggregationRow = ElementsAggregationSection;

struct ElementsPageInfo {
    int page_num = 0;
    int page_size = 0;
    int count = 0;
};

struct ElementsAggregationPage {
    std::vector<ElementsAggregationSection> list;
    int page_num = 0;
    int page_size = 0;
    int count = 0;
};

struct ElementsMaterialPage {
    std::vector<ElementsMaterial> list;
    int page_num = 0;
    int page_size = 0;
    int count = 0;
    QString layout;

    bool operator==(const ElementsMaterialPage&) const = default;
};

// Scalar readings shared by the readers: any value as text (numbers as their digits, null, arrays
// and objects as ""), and a 64-bit integer through the variant conversion (digit strings count).
QString elementsJsonText(const QJsonValue& value);
std::int64_t elementsJsonInt64(const QJsonValue& value);

// One node of the category tree. Always gives a record; the caller tests the id.
ElementsCategory elementsCategoryFromJson(const QJsonObject& node);
// Appends the leaves of `nodes`, depth first; a leaf without group fields takes its nearest
// parent's type and name (its own type at the top level).
void flattenElementsCategories(
    const QJsonArray& nodes, const QString& parentType, const QString& parentName, std::vector<ElementsCategory>& out);
// The object under "data" of a response body; empty when there is none.
QJsonObject elementsPayload(const QByteArray& body);

// One element object of a service answer (`local_path` empty, `imported` false).
ElementsMaterial elementsMaterialFromJson(const QJsonObject& object);
// The objects of `array` with a non-empty id, in order.
std::vector<ElementsMaterial> elementsMaterialsFromJson(const QJsonArray& array);
ElementsPageInfo elementsPageInfoFromJson(const QJsonObject& object);

std::vector<ElementsCategory> parseElementsCategoriesResponse(const QByteArray& body);
ElementsAggregationPage parseElementsAggregationResponse(const QByteArray& body);
ElementsMaterialPage parseElementsMaterialPageResponse(const QByteArray& body);
std::optional<ElementsMaterial> parseElementsMaterialResponse(const QByteArray& body);

// Stored forms (cache, usage and local store files). Writing emits every key.
QJsonObject elementsCategoryToJson(const ElementsCategory& category);
// None for an empty id; an empty group type becomes the category's type.
std::optional<ElementsCategory> elementsCategoryFromCacheJson(const QJsonObject& object);
QJsonObject elementsMaterialToJson(const ElementsMaterial& material);
// None for an empty id; reads "local_path" and "imported" on top of the service form.
std::optional<ElementsMaterial> elementsMaterialFromStoreJson(const QJsonObject& object);
// Another spelling of elementsMaterialFromStoreJson.
inline std::optional<ElementsMaterial> elementsMaterialFromStoredJson(const QJsonObject& object)
{
    return elementsMaterialFromStoreJson(object);
}

} // namespace kx
