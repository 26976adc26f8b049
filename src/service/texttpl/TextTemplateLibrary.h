#pragma once
// The service's text templates as one value: categories in display order and the templates
// ("materials") of each, plus the cache text the Text tab keeps between runs ("library.json").
// Pure functions; any thread.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kx::texttpl {

inline constexpr const char* kCategoryIdPrefix = "online:";

struct Category {
    std::string unique_id;
    std::string name;
    std::int32_t sort_index = 0;
    std::string local_identifier;
};

struct Material {
    std::string unique_id;
    std::string md5;
    std::string name;
    std::string thumbnail;
    std::int32_t order = 0;
    std::string meta;
};

struct Library {
    std::vector<Category> categories;
    std::map<std::string, std::vector<Material>> materials; // by category unique id
    std::set<std::string> failedCategoryIds;

    // Failed categories whose materials `previous` had keep those; the failed set is cleared.
    void adoptFailedCategories(const Library& previous);
    void carryOverFailedCategories(const Library& previous) { adoptFailedCategories(previous); }
};

// The "library.json" text; nullopt when the text is not a library (a type error is logged).
std::optional<Library> libraryFromJson(const std::string& text);
// Compact, keys in byte order, non-ASCII kept as UTF-8.
std::string libraryToJson(const Library& library);

// The online category duplicates a built-in one: its local identifier, lower-cased, is
// "animated" + a built-in name lower-cased.
bool mirrorsBundledCategory(const Category& category, const std::vector<std::string>& builtinNames);
inline bool mirrorsBuiltinCategory(const Category& category, const std::vector<std::string>& builtinNames)
{
    return mirrorsBundledCategory(category, builtinNames);
}

// The first entry of `root`/`md5` that is a folder holding a "meta.json"; "" when none. The md5
// folder must be a real folder (not a link) and the md5 a plain name.
std::filesystem::path scanInstalledTemplates(const std::filesystem::path& root, const std::string& md5);

} // namespace kx::texttpl
