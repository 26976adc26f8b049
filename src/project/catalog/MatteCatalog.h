#pragma once

// Catalogue of matte transition packs. A pack is a folder holding "config.json" and a "frames"
// folder of numbered greyscale JPEG images ("001.jpg", "002.jpg", ...); the transition wipes from
// the outgoing to the incoming clip through them. The built-in packs live in the built-in asset
// folder "TransitionMatte", one sub-folder per pack; the sub-folder's name is the name the pack is
// listed under.
//
// config.json (every key optional except "uuid"):
//   "uuid"          string, the id that transitions store in scriptUUID
//   "defaultLength" seconds, the length the transition starts with
//   "maxLength"     seconds, the longest length the pack allows (0: no limit of its own)
//   "rightInFront"  bool, the incoming clip is drawn in front of the outgoing one
//   "localizable"   object, language tag -> display name

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kx::transition_matte {

struct Entry {
    std::string uuid;
    std::string listName; // the pack folder's name
    std::int32_t frameCount = 0; // consecutive frames from "001.jpg"
    std::filesystem::path folder;
    bool rightInFront = false;
    std::int64_t defaultLengthUs = 0;
    std::int64_t maxLengthUs = 0;
    std::filesystem::path previewImagePath;
    bool hasPreview = false;
    std::map<std::string, std::string> localizable; // language tag -> name
};

class Catalog {
public:
    // The process-wide catalogue of the built-in packs, loaded on first use (thread-safe); empty
    // when the built-in folder is missing. Never null.
    static const Catalog* instance();

    // A catalogue of the packs below `root` (one level of sub-folders), ordered by list name.
    // Packs without a readable config, without a uuid or without frames are left out with a
    // warning; a missing root gives an empty catalogue.
    static Catalog loadFrom(const std::filesystem::path& root);

    const std::vector<Entry>& entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.empty(); }

    // The entry with exactly this uuid (byte comparison), or null for an empty or unknown uuid.
    // Pointers stay valid for the catalogue's life.
    const Entry* find(std::string_view uuid) const;

    // The pack's name for "zh-Hans", "zh-Hant" or "en": that tag's name, else the "en" name, else
    // the first name, else "".
    static std::string localizedName(const Entry& entry, std::string_view tag);

private:
    std::vector<Entry> m_entries;
};

// Path of frame `index` (0-based) of a pack: <folder>/frames/<index + 1 as %03d>.jpg. Does not
// check that the file exists.
void framePath(const Entry& entry, std::wstring& out, int index);
std::filesystem::path framePath(const Entry& entry, int index);

} // namespace kx::transition_matte
