#pragma once
// The catalogue of the built-in colour filters shipped in the filters bundle.
//
// The bundle folder holds "catalog.json" and the filters' LUT images (PNG). The file is UTF-8
// JSON:
//   { "version": 1,
//     "groups": [ { "category": "Cinema",
//                   "items": [ { "filterId": 31, "filterType": 2000, "name": "Cinema 03",
//                                "fileName": "IS/table_CINEMA03", "intensity": 0.8,
//                                "imageName": "IS/table_CINEMA03" } ] } ] }
// "fileName" and "imageName" are paths below the folder without the ".png". "imageName" names
// the picture the renderer applies for the filter and defaults to "fileName" (in the shipped
// bundle they are the same LUT image). Items without a numeric "filterId" or a "fileName" are
// skipped; "filterType" defaults to 2000 (the catalogue's "Original" entry uses 0), "intensity"
// to 1.0 and "name" to "".
#include <cstdint>
#include <string>
#include <vector>

namespace kx {

class FilterCatalog {
public:
    struct Item {
        std::int64_t filterId = 0;
        int filterType = 2000;
        std::string name;
        std::string fileName;
        double intensity = 1.0;
        std::string imageName;
    };
    struct Group {
        std::string category;
        std::vector<Item> items;
    };

    static constexpr const char* kFileName = "catalog.json";

    // Reads "<folder>/catalog.json", replacing what was loaded. True when the file was parsed;
    // otherwise (missing file, invalid JSON, no "groups" array) the catalogue is left empty and
    // not loaded, with a warning.
    bool load(const std::string& folder);

    bool isLoaded() const { return m_loaded; }
    const std::string& folder() const { return m_folder; }
    const std::vector<Group>& groups() const { return m_groups; }

    // The first item with this id, or nullptr.
    const Item* find(std::int64_t filterId) const;
    // folder + "/" + the item's image name + ".png"; "" for an unknown id.
    std::string thumbnailPathFor(std::int64_t filterId) const;
    // folder + "/" + the item's file name + ".png"; "" for an unknown id.
    std::string lutPathFor(std::int64_t filterId) const;

private:
    bool m_loaded = false;
    std::string m_folder;
    std::vector<Group> m_groups;
};

} // namespace kx
