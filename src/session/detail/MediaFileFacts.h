#pragma once

// Small facts about a media file that the importer and the clip editor both need.

#include <QString>

#include <cstdint>
#include <string>

namespace kx::session_detail {

// When a media file was made, in milliseconds since the epoch: the container's (then a stream's)
// "creation_time" tag, else the file's modification time; 0 or less when neither is known. Logs
// which source answered. `utf8Path` is a UTF-8 path.
std::int64_t fileCreationDateMs(const std::string& utf8Path);

// True when the lower-cased path ends with ".gif".
bool isGifPath(const QString& path);

} // namespace kx::session_detail
