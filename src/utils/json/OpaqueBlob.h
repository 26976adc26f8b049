#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace kx {

// A model field of type string may carry the compact JSON text of an arbitrary value; documents
// embed the value itself, not the text.

// Fills `field` with the compact text of obj[key]. Leaves it unchanged when the key is absent or
// the value is null, an empty object, an empty array or an empty string.
void readOpaqueBlob(std::string& field, const nlohmann::json& obj, std::string_view key);

// Stores the parsed blob under `key`. Writes nothing for an empty text or "null"; a text that does
// not parse is logged and omitted.
void writeOpaqueBlob(nlohmann::json& obj, std::string_view key, std::string_view blob);

} // namespace kx
