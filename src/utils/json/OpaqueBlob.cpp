#include "utils/json/OpaqueBlob.h"

#include <spdlog/spdlog.h>

namespace kx {

void readOpaqueBlob(std::string& field, const nlohmann::json& obj, std::string_view key)
{
    if (!obj.is_object())
        return;
    const auto it = obj.find(key);
    if (it == obj.end())
        return;
    const nlohmann::json& value = *it;
    if (value.is_null() || ((value.is_object() || value.is_array()) && value.empty()))
        return;
    if (value.is_string() && value.get_ref<const std::string&>().empty())
        return;
    field = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void writeOpaqueBlob(nlohmann::json& obj, std::string_view key, std::string_view blob)
{
    if (blob.empty() || blob == "null")
        return;
    try {
        obj[std::string(key)] = nlohmann::json::parse(blob);
    } catch (const nlohmann::json::parse_error& e) {
        SPDLOG_WARN("Serialization: opaque blob '{}' has malformed JSON ('{}'); omitting from output. Content "
                    "(first 96 chars): {}",
            key, e.what(), blob.substr(0, 96));
    }
}

} // namespace kx
