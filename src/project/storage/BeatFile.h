#pragma once

// Beat files: the structured beat document (".kxbeat2" for the library copy and a project's draft)
// and the legacy ".kxbeat" array of the beats in effect, kept beside a draft. Both are replaced
// through a temporary "<name>.tmp" and a rename, without a backup copy.

#include "project/storage/BeatRecord.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kx::beats {

// The document, or when it is missing or unreadable, the legacy file beside it.
std::optional<BeatFile> loadBeatFile(const std::filesystem::path& path);

// Writes the document; with `writeLegacy` also the ".kxbeat" array (its outcome does not change
// the result). False when the document could not be written.
bool saveBeatFile(const std::filesystem::path& path, const BeatFile& beats, bool writeLegacy);

// The document form of a record and back. The reader ignores keys of the wrong type.
nlohmann::json beatDocument(const BeatFile& beats);
BeatFile beatListFromDocument(const nlohmann::json& doc);

// Legacy content: an array, or an object with a "beats" (else "manual") array, as manual beats.
std::optional<BeatFile> beatListFromLegacy(const nlohmann::json& doc);

// The draft beat file of an audio file for a project folder: beside the audio file (its whole
// file name + ".kxbeat2") when it lies inside the folder, else
// <project>/Music/Beats/<md5 of the UTF-8 audio path>.kxbeat2. Empty when either is empty.
std::filesystem::path draftPathFor(const std::filesystem::path& projectDir, std::string_view audioPathUtf8);

// A beat file path with its extension replaced by ".kxbeat".
std::filesystem::path legacyBeatPath(const std::filesystem::path& path);

// Temporary file "<path>.tmp", then a rename over the target. Creates missing parent folders.
bool writeAtomically(const std::filesystem::path& path, std::string_view text);

} // namespace kx::beats
