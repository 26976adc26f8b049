#pragma once
// File side of the proxy and reverse indexes: one JSON document read leniently (text after the
// first complete value is ignored) and rewritten atomically through a temporary sibling file.
// `tag` is the owner's class name that starts every message ("ProxyIndex", "ReverseIndex").
#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>

namespace kx::proxy {

// The document of `file`; nothing when it cannot be opened or parsed (a parse error is logged).
std::optional<nlohmann::json> readIndexJson(const std::filesystem::path& file, const char* tag);

// A name that stays inside the base directory: one path component, neither "." nor "..". Index
// files travel with projects, so a key or relative path that points elsewhere is not trusted.
bool isPlainFileName(const std::string& name);

// "<target>.tmp.<thread hash>.<sequence>.<clock>": a sibling no other writer uses.
std::filesystem::path makeTmpPath(const std::filesystem::path& target);

// Serialises `doc` (2-space indent, UTF-8 as is, keys sorted) into a temporary sibling and renames
// it over `target`. On failure the previous file stays complete and the temporary file is gone.
bool atomicWriteJson(const std::filesystem::path& target, const nlohmann::json& doc, const char* tag);

} // namespace kx::proxy
