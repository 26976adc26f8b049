#pragma once
// Which files the media library takes, and the free names its copies get.
//
// The photo and video extensions are the editor's shared still-image and video rules
// (isImagePath, isVideoPath), so the library accepts exactly what the timeline decodes: GIF counts
// as video (it is decoded as animation) and SVG as a photo.
#include "ui/editor/resource/media/data/MediaLibraryTypes.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kx::media {

// The extension arguments are lower-case with their dot (".jpg"); "" for none.
bool isMediaExtension(std::string_view extension);
// Photo for a photo extension, Video for every other input.
MediaType mediaTypeForExtension(std::string_view extension);
// An extension the audio library takes that is neither a photo nor a video extension (".mp3" ...).
bool isAudioOnlyExtension(std::string_view extension);

// The extension of a path as UTF-8 with its ASCII letters lower-cased; "" when it has none.
std::string lowerAsciiExtension(const std::filesystem::path& path);

// `directory / fileName` when nothing exists there (a failed status query counts as free), else the
// first free "<stem> (n)<extension>" for n = 1, 2, 3 ...
std::filesystem::path uniqueDestinationPath(
    const std::filesystem::path& directory, const std::filesystem::path& fileName);

// Like uniqueDestinationPath, but also creates the chosen file empty with an exclusive create, so
// two imports running at the same time never pick the same name. nullopt (with the reason in
// `errorText`) when no file can be created in the directory.
std::optional<std::filesystem::path> reserveDestinationPath(
    const std::filesystem::path& directory, const std::filesystem::path& fileName, std::string& errorText);

// UTF-8 text of a file name or path, with bytes that are not valid UTF-8 replaced (U+FFFD), so it
// can be stored in JSON and names the file written under it.
std::string validUtf8(std::string_view bytes);

} // namespace kx::media
