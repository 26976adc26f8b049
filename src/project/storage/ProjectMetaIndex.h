#pragma once

// The per-user list of known project folders shown by the home screen, kept in
// "<data folder>/project_meta_info.json". It holds only an id (the folder name) and the folder
// path per project; everything else is read from the project folders themselves. When the file is
// missing or damaged, the owner rebuilds the list from the project save roots and saves it again.

#include <filesystem>
#include <string>
#include <vector>

namespace kx {

class ProjectMetaIndex {
public:
    struct Entry {
        std::string id; // name of the project folder, UTF-8
        std::filesystem::path dir;

        bool operator==(const Entry&) const = default;
    };

    // The index lives directly in `dataDir` (the per-user data folder, kx::appDataDirectory()).
    ProjectMetaIndex();
    explicit ProjectMetaIndex(std::filesystem::path dataDir);

    // Moves a legacy index from "<data>/Projects" into place, then reads the file. True only when
    // the file existed, parsed and held a "projects" array. A file that cannot be read at all (nor
    // its backup) is moved aside to "<file>.corrupt.<ms>". Never throws for file problems.
    bool load();

    // Replaces the list by the direct sub-folders of the roots that hold a brief.json. Does not save.
    void rebuildFromDisk(const std::vector<std::filesystem::path>& roots);

    // Writes the whole list atomically (with a backup copy of the previous file).
    bool save() const;

    // Replaces the dir of the entry with the same id in place, or appends. Does not save.
    void upsert(const Entry& entry);

    // Removes every entry with this id. Does not save.
    void remove(const std::string& id);

    const std::vector<Entry>& entries() const { return m_entries; }
    std::filesystem::path indexFilePath() const;

private:
    void migrateLegacyIndexFileIfPresent() const;

    std::filesystem::path m_dataDir;
    std::vector<Entry> m_entries;
};

} // namespace kx
