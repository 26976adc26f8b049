#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace kx {

// Why readRegularFile gave no content.
enum class RegularFileError {
    None,
    CannotOpen, // missing, no permission, or a name that cannot be opened
    NotRegular, // a folder, FIFO, socket or device: never read (a FIFO would block the reader)
    TooLarge, // larger than the caller's limit
    ReadFailed, // an I/O error while reading
};

// Reads a whole file whose name is handed to us from outside (project documents, settings,
// subtitle files). Only regular files are read; the open never blocks (a FIFO under the name
// is refused, not waited on). A file larger than `maxBytes` is refused before anything is read.
std::optional<std::string> readRegularFile(
    const std::filesystem::path& path, std::uint64_t maxBytes, RegularFileError* error = nullptr);

// The size of a regular file (following links), or nullopt for anything else or a missing file.
std::optional<std::uint64_t> regularFileSize(const std::filesystem::path& path);

} // namespace kx
