#include "ui/editor/resource/elements/data/ElementsUsageStore.h"

#include "utils/Paths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <spdlog/spdlog.h>

#include <algorithm>

namespace fs = std::filesystem;

namespace kx::elements {

void ElementsUsageStore::load()
{
    m_entries.clear();
    QFile file(toQString(filePath()));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject()) {
        spdlog::warn("ElementsUsageStore: usage.json is not an object, starting empty");
        return;
    }
    for (const QJsonValue& v : doc.object().value(QLatin1String("entries")).toArray()) {
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        auto material = elementsMaterialFromStoreJson(o.value(QLatin1String("material")).toObject());
        if (!material)
            continue;
        ElementsUsageEntry e;
        e.favorite = o.value(QLatin1String("favorite")).toBool(false);
        e.favoriteAtMs = elementsJsonInt64(o.value(QLatin1String("favorite_at_ms")));
        e.usedAtMs = elementsJsonInt64(o.value(QLatin1String("used_at_ms")));
        if (!e.favorite && e.usedAtMs <= 0)
            continue;
        const QString id = material->unique_id;
        e.material = std::move(*material);
        if (!m_entries.contains(id))
            m_entries.insert(id, std::move(e));
    }
}

void ElementsUsageStore::save() const
{
    QJsonArray entries;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        const ElementsUsageEntry& e = it.value();
        entries.append(QJsonObject { { QStringLiteral("material"), elementsMaterialToJson(e.material) },
            { QStringLiteral("favorite"), e.favorite },
            { QStringLiteral("favorite_at_ms"), static_cast<qint64>(e.favoriteAtMs) },
            { QStringLiteral("used_at_ms"), static_cast<qint64>(e.usedAtMs) } });
    }
    std::error_code ec;
    fs::create_directories(m_folder, ec);
    QSaveFile file(toQString(filePath()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        spdlog::error("ElementsUsageStore: cannot open usage.json for writing");
        return;
    }
    file.write(QJsonDocument(QJsonObject { { QStringLiteral("entries"), entries } }).toJson(QJsonDocument::Compact));
    if (!file.commit())
        spdlog::error("ElementsUsageStore: failed to commit usage.json");
}

ElementsUsageEntry& ElementsUsageStore::mergedEntry(const ElementsMaterial& material)
{
    ElementsUsageEntry& e = m_entries[material.unique_id];
    const QString keptPath = e.material.local_path;
    e.material = material;
    if (e.material.local_path.isEmpty())
        e.material.local_path = keptPath;
    return e;
}

void ElementsUsageStore::setFavorite(const ElementsMaterial& material, bool favorite, std::int64_t nowMs)
{
    if (material.unique_id.isEmpty())
        return;
    ElementsUsageEntry& e = mergedEntry(material);
    e.favorite = favorite;
    e.favoriteAtMs = favorite ? nowMs : 0;
    prune();
}

void ElementsUsageStore::recordUse(const ElementsMaterial& material, std::int64_t nowMs)
{
    if (material.unique_id.isEmpty())
        return;
    mergedEntry(material).usedAtMs = nowMs;
    prune();
}

void ElementsUsageStore::forget(const QString& id)
{
    if (m_entries.remove(id) > 0)
        save();
}

void ElementsUsageStore::prune()
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (!it->favorite && it->usedAtMs <= 0)
            it = m_entries.erase(it);
        else
            ++it;
    }
    save();
}

bool ElementsUsageStore::isFavorite(const QString& id) const
{
    const auto it = m_entries.constFind(id);
    return it != m_entries.cend() && it->favorite;
}

QSet<QString> ElementsUsageStore::favoriteIds(const std::vector<ElementsMaterial>& materials) const
{
    QSet<QString> out;
    for (const ElementsMaterial& m : materials) {
        if (isFavorite(m.unique_id))
            out.insert(m.unique_id);
    }
    return out;
}

std::vector<ElementsMaterial> ElementsUsageStore::favorites() const
{
    std::vector<const ElementsUsageEntry*> picked;
    for (const ElementsUsageEntry& e : m_entries) {
        if (e.favorite)
            picked.push_back(&e);
    }
    std::stable_sort(picked.begin(), picked.end(),
        [](const ElementsUsageEntry* a, const ElementsUsageEntry* b) { return a->favoriteAtMs > b->favoriteAtMs; });
    std::vector<ElementsMaterial> out;
    out.reserve(picked.size());
    for (const ElementsUsageEntry* e : picked)
        out.push_back(e->material);
    return out;
}

std::vector<ElementsMaterial> ElementsUsageStore::recent(int limit) const
{
    std::vector<const ElementsUsageEntry*> picked;
    for (const ElementsUsageEntry& e : m_entries) {
        if (e.usedAtMs > 0)
            picked.push_back(&e);
    }
    std::stable_sort(picked.begin(), picked.end(),
        [](const ElementsUsageEntry* a, const ElementsUsageEntry* b) { return a->usedAtMs > b->usedAtMs; });
    if (limit >= 0 && static_cast<std::size_t>(limit) < picked.size())
        picked.resize(static_cast<std::size_t>(limit));
    std::vector<ElementsMaterial> out;
    out.reserve(picked.size());
    for (const ElementsUsageEntry* e : picked)
        out.push_back(e->material);
    return out;
}

const ElementsUsageEntry* ElementsUsageStore::entry(const QString& id) const
{
    const auto it = m_entries.constFind(id);
    return it == m_entries.cend() ? nullptr : &*it;
}

} // namespace kx::elements
