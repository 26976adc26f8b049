#pragma once

// Value kinds of title template documents. Strict readers throw nlohmann::json::exception for
// a value of the wrong kind (the caller discards the document); lenient readers fall back to
// their defaults.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kx::tpl::json {

// Half away from zero, saturated to the type's range.
std::int64_t roundToInt64(double value);
std::int32_t roundToInt32(double value);

// Strict kinds: absent gives the default.
double number(const nlohmann::json& object, std::string_view key, double fallback);
std::int32_t integer(const nlohmann::json& object, std::string_view key, std::int32_t fallback);
std::string string(const nlohmann::json& object, std::string_view key, const std::string& fallback = {});

// Lenient kinds: anything unusable gives the default.
double lenientNumber(const nlohmann::json& object, std::string_view key, double fallback);
std::int32_t lenientInteger(const nlohmann::json& object, std::string_view key, std::int32_t fallback);
bool lenientBool(const nlohmann::json& object, std::string_view key, bool fallback);
double lenientNumberValue(const nlohmann::json& value, double fallback);

// The elements of a list value: an array's elements, an object's member values in key order,
// none for null, one element for any other value.
std::vector<const nlohmann::json*> listElements(const nlohmann::json& value);
// Same for object[key]; none when absent.
std::vector<const nlohmann::json*> listElements(const nlohmann::json& object, std::string_view key);

// argbFromHex of the strict string `hexKey` (default `defaultHex`) and the lenient opacity.
std::uint32_t colour(
    const nlohmann::json& object, std::string_view hexKey, std::string_view opacityKey, const char* defaultHex);

// The member or null when absent (or when `object` is no object).
const nlohmann::json& member(const nlohmann::json& object, std::string_view key);

// Throws a type error naming `what`.
[[noreturn]] void typeError(const std::string& what);

} // namespace kx::tpl::json
