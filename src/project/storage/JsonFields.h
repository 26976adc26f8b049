#pragma once

// Typed reads of JSON values for the project documents.
//
// Every document key is optional and has a fixed default. A key read into a 32-bit integer
// (signed or unsigned) or a float accepts integers, unsigned integers, floating numbers (truncated
// toward zero) and booleans; a 64-bit integer or a double accepts numbers but not booleans;
// booleans and strings accept only their own type. Anything else raises the JSON library's own
// type error (id 302, "type must be number, but is boolean" and the like), which the record
// readers let through to the caller of the document read.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace kx::jsonfield {

using Json = nlohmann::json;

// Throws nlohmann::json::type_error 302 "type must be <expected>, but is <type name of v>".
[[noreturn]] void throwTypeError(const Json& v, std::string_view expected);

std::int32_t toInt32(const Json& v);
std::uint32_t toUInt32(const Json& v);
std::int64_t toInt64(const Json& v);
double toDouble(const Json& v);
float toFloat(const Json& v);
bool toBool(const Json& v);
std::string toString(const Json& v);

// A double truncated toward zero into the integer range; NaN gives 0, values beyond the range
// saturate (a plain cast would be undefined there).
std::int32_t truncToInt32(double d);
std::int64_t truncToInt64(double d);

// The member of `obj` named `key`, or null when `obj` is not an object or has no such member.
const Json* member(const Json& obj, std::string_view key);

// True when `obj` is an object that holds `key`.
inline bool has(const Json& obj, std::string_view key)
{
    return member(obj, key) != nullptr;
}

// The value of a present key converted as above, else `fallback`.
std::int32_t int32Or(const Json& obj, std::string_view key, std::int32_t fallback);
std::uint32_t uint32Or(const Json& obj, std::string_view key, std::uint32_t fallback);
std::int64_t int64Or(const Json& obj, std::string_view key, std::int64_t fallback);
double doubleOr(const Json& obj, std::string_view key, double fallback);
float floatOr(const Json& obj, std::string_view key, float fallback);
bool boolOr(const Json& obj, std::string_view key, bool fallback);
std::string stringOr(const Json& obj, std::string_view key, std::string_view fallback = {});

// Times and speeds of a document handed to us are kept in a range where the timeline arithmetic
// (sums of many items, products with frame rates and speeds) cannot overflow: times within
// +-10^12 us (about 11.5 days), speeds within [-1000, 1000], seconds within +-10^6 s. A value
// beyond saturates at the bound; NaN gives the fallback.
inline constexpr std::int64_t kMaxDocumentTimeUs = 1000000000000;
inline constexpr double kMaxDocumentSpeed = 1000.0;
inline constexpr double kMaxDocumentSeconds = 1e6;

std::int64_t clampTimeUs(std::int64_t us);
double clampFinite(double value, double bound, double fallback);

// int64Or / doubleOr with the ranges above.
std::int64_t timeUsOr(const Json& obj, std::string_view key, std::int64_t fallback);
double speedOr(const Json& obj, std::string_view key, double fallback);

// Present list keys must hold arrays: "type must be array, but is ..." otherwise. Null when absent.
const Json* arrayMember(const Json& obj, std::string_view key);

// "Written when not its default": compared in the field's own type, a NaN counting as different.
inline bool differs(double value, double def)
{
    return !(value == def);
}
inline bool differs(float value, float def)
{
    return !(value == def);
}

// Compact JSON text (no indentation, UTF-8 kept as is); invalid UTF-8 is replaced instead of
// throwing, since the text only ever goes back into a document.
std::string compactText(const Json& v);

} // namespace kx::jsonfield
