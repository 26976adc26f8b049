#pragma once
// Lenient value-or-default getters for JSON objects written by other programs: a missing key or
// a value of a type that does not convert gives the default; nothing throws.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string_view>
#include <type_traits>

namespace kx {

// The value converted to the asked type when it is a number (a float converted to an integer is
// truncated toward zero, and values beyond the type's range saturate at its limits; NaN gives the
// default); the default for a missing key, a non-object argument or any other type. A boolean
// counts as a number (0 or 1) for the 32-bit integer and float forms and as a wrong type for the
// 64-bit integer and double forms.
std::int32_t jsonValueOr(const nlohmann::json& object, std::string_view key, std::int32_t fallback);
std::int64_t jsonValueOr(const nlohmann::json& object, std::string_view key, std::int64_t fallback);
double jsonValueOr(const nlohmann::json& object, std::string_view key, double fallback);
float jsonValueOr(const nlohmann::json& object, std::string_view key, float fallback);

// `long long` is a distinct type from std::int64_t on this platform; it takes the 64-bit form.
template <typename T>
requires(std::is_same_v<T, long long> && !std::is_same_v<long long, std::int64_t>) std::int64_t
    jsonValueOr(const nlohmann::json& object, std::string_view key, T fallback)
{
    return jsonValueOr(object, key, static_cast<std::int64_t>(fallback));
}

// A boolean gives its value; an integer or a float gives true when it is not zero; the default
// for a missing key or any other type.
bool jsonBoolOr(const nlohmann::json& object, std::string_view key, bool fallback);

} // namespace kx
