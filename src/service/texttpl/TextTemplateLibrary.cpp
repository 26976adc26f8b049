#include "service/texttpl/TextTemplateLibrary.h"

#include "utils/Paths.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

namespace fs = std::filesystem;
using nlohmann::json;

namespace kx::texttpl {

namespace {

std::string asciiLower(std::string s)
{
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// Strict readers: a present key of another type throws the JSON library's type error.
std::string str(const json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? std::string() : it->get<std::string>();
}

std::int32_t int32(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return 0;
    if (!it->is_number())
        throw json::type_error::create(302, std::string("'") + key + "' is not a number", &*it);
    return it->get<std::int32_t>();
}

const json& object(const json& value)
{
    if (!value.is_object())
        throw json::type_error::create(302, "an element is not an object", &value);
    return value;
}

bool plainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos
        && name.find('\0') == std::string::npos;
}

} // namespace

void Library::adoptFailedCategories(const Library& previous)
{
    for (const std::string& id : failedCategoryIds) {
        const auto it = previous.materials.find(id);
        if (it != previous.materials.end() && !it->second.empty())
            materials[id] = it->second;
    }
    failedCategoryIds.clear();
}

std::optional<Library> libraryFromJson(const std::string& text)
{
    const json doc = json::parse(text, nullptr, false);
    if (!doc.is_object() || !doc.contains("categories") || !doc["categories"].is_array())
        return std::nullopt;
    try {
        Library library;
        for (const json& element : doc["categories"]) {
            const json& c = object(element);
            Category category { str(c, "unique_id"), str(c, "name"), int32(c, "sort_index"), str(c, "local_identifier") };
            std::vector<Material> kept;
            const auto items = c.find("items");
            if (items != c.end()) {
                if (!items->is_array())
                    throw json::type_error::create(302, "'items' is not an array", &*items);
                for (const json& itemElement : *items) {
                    const json& m = object(itemElement);
                    Material material { str(m, "unique_id"), str(m, "md5"), str(m, "name"), str(m, "thumbnail"),
                        int32(m, "order"), str(m, "meta") };
                    if (!material.unique_id.empty() && !material.md5.empty() && !material.meta.empty())
                        kept.push_back(std::move(material));
                }
            }
            if (category.unique_id.empty() || category.name.empty())
                continue;
            library.materials[category.unique_id] = std::move(kept);
            library.categories.push_back(std::move(category));
        }
        return library;
    } catch (const json::exception& e) {
        spdlog::warn("textTemplate: discarding malformed library cache: {}", e.what());
        return std::nullopt;
    }
}

std::string libraryToJson(const Library& library)
{
    json categories = json::array();
    for (const Category& c : library.categories) {
        json items = json::array();
        if (const auto it = library.materials.find(c.unique_id); it != library.materials.end()) {
            for (const Material& m : it->second) {
                items.push_back({ { "unique_id", m.unique_id }, { "md5", m.md5 }, { "name", m.name },
                    { "thumbnail", m.thumbnail }, { "order", m.order }, { "meta", m.meta } });
            }
        }
        categories.push_back({ { "unique_id", c.unique_id }, { "name", c.name }, { "sort_index", c.sort_index },
            { "local_identifier", c.local_identifier }, { "items", std::move(items) } });
    }
    const json doc = { { "version", 1 }, { "categories", std::move(categories) } };
    return doc.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool mirrorsBundledCategory(const Category& category, const std::vector<std::string>& builtinNames)
{
    const std::string local = asciiLower(category.local_identifier);
    if (local.empty())
        return false;
    for (const std::string& name : builtinNames) {
        if (!name.empty() && local == "animated" + asciiLower(name))
            return true;
    }
    return false;
}

fs::path scanInstalledTemplates(const fs::path& root, const std::string& md5)
{
    if (root.empty() || !plainName(md5))
        return {};
    const fs::path dir = root / utf8ToPath(md5);
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(dir, ec);
    if (ec || !fs::is_directory(status))
        return {};
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entryError;
        if (it->is_directory(entryError) && fs::is_regular_file(it->path() / "meta.json", entryError))
            return it->path();
    }
    return {};
}

} // namespace kx::texttpl
