#include "utils/filters/FilterCatalog.h"

#include "utils/files/JsonValueOr.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <fstream>

namespace kx {
namespace {

std::string stringOr(const nlohmann::json& object, const char* key, std::string fallback)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::move(fallback);
}

} // namespace

bool FilterCatalog::load(const std::string& folder)
{
    m_loaded = false;
    m_folder = folder;
    m_groups.clear();

    const std::string path = folder + "/" + kFileName;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        SPDLOG_WARN("FilterCatalog::load: cannot open '{}'", path);
        return false;
    }
    const nlohmann::json root = nlohmann::json::parse(in, nullptr, false);
    if (root.is_discarded() || !root.is_object() || !root.contains("groups") || !root["groups"].is_array()) {
        SPDLOG_WARN("FilterCatalog::load: '{}' is not a filter catalogue", path);
        return false;
    }

    int skipped = 0;
    for (const auto& g : root["groups"]) {
        if (!g.is_object())
            continue;
        Group group;
        group.category = stringOr(g, "category", "");
        const auto items = g.find("items");
        if (items != g.end() && items->is_array()) {
            for (const auto& it : *items) {
                const auto id = it.is_object() ? it.find("filterId") : it.end();
                if (!it.is_object() || id == it.end() || !id->is_number() || stringOr(it, "fileName", "").empty()) {
                    ++skipped;
                    continue;
                }
                Item item;
                item.filterId = jsonValueOr(it, "filterId", std::int64_t { 0 });
                item.filterType = jsonValueOr(it, "filterType", std::int32_t { 2000 });
                item.name = stringOr(it, "name", "");
                item.fileName = stringOr(it, "fileName", "");
                item.intensity = jsonValueOr(it, "intensity", 1.0);
                item.imageName = stringOr(it, "imageName", item.fileName);
                group.items.push_back(std::move(item));
            }
        }
        m_groups.push_back(std::move(group));
    }
    if (skipped > 0)
        SPDLOG_WARN("FilterCatalog::load: skipped {} item(s) without filterId or fileName in '{}'", skipped, path);
    m_loaded = true;
    std::size_t count = 0;
    for (const auto& group : m_groups)
        count += group.items.size();
    SPDLOG_INFO("FilterCatalog::load: {} filter(s) in {} group(s) from '{}'", count, m_groups.size(), path);
    return true;
}

const FilterCatalog::Item* FilterCatalog::find(std::int64_t filterId) const
{
    for (const auto& group : m_groups) {
        for (const auto& item : group.items) {
            if (item.filterId == filterId)
                return &item;
        }
    }
    return nullptr;
}

std::string FilterCatalog::thumbnailPathFor(std::int64_t filterId) const
{
    const Item* item = find(filterId);
    return item ? m_folder + "/" + item->imageName + ".png" : std::string();
}

std::string FilterCatalog::lutPathFor(std::int64_t filterId) const
{
    const Item* item = find(filterId);
    return item ? m_folder + "/" + item->fileName + ".png" : std::string();
}

} // namespace kx
