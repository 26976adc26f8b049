#include "render/titles/TitleJsonValues.h"

#include "render/text/ArgbFromHex.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace kx::tpl::json {

namespace {

const nlohmann::json kNull;

std::string keyText(std::string_view key)
{
    return "'" + std::string(key) + "'";
}

bool has(const nlohmann::json& object, std::string_view key)
{
    return object.is_object() && object.find(key) != object.end();
}

} // namespace

void typeError(const std::string& what)
{
    throw std::runtime_error("type error: " + what);
}

const nlohmann::json& member(const nlohmann::json& object, std::string_view key)
{
    if (!object.is_object())
        return kNull;
    const auto it = object.find(key);
    return it == object.end() ? kNull : *it;
}

std::int64_t roundToInt64(double value)
{
    if (std::isnan(value))
        return 0;
    const double r = std::round(value); // half away from zero
    if (r >= 9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::max();
    if (r <= -9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

std::int32_t roundToInt32(double value)
{
    const std::int64_t v = roundToInt64(value);
    if (v > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

double number(const nlohmann::json& object, std::string_view key, double fallback)
{
    if (!has(object, key))
        return fallback;
    const nlohmann::json& v = member(object, key);
    if (!v.is_number())
        typeError(keyText(key) + " must be a number, is " + v.type_name());
    return v.get<double>();
}

std::int32_t integer(const nlohmann::json& object, std::string_view key, std::int32_t fallback)
{
    if (!has(object, key))
        return fallback;
    const nlohmann::json& v = member(object, key);
    if (v.is_boolean())
        return v.get<bool>() ? 1 : 0;
    if (v.is_number_integer()) {
        const auto i = v.is_number_unsigned() ? static_cast<long double>(v.get<std::uint64_t>())
                                              : static_cast<long double>(v.get<std::int64_t>());
        if (i > std::numeric_limits<std::int32_t>::max())
            return std::numeric_limits<std::int32_t>::max();
        if (i < std::numeric_limits<std::int32_t>::min())
            return std::numeric_limits<std::int32_t>::min();
        return static_cast<std::int32_t>(i);
    }
    if (v.is_number_float()) {
        const double d = std::trunc(v.get<double>());
        if (std::isnan(d))
            return fallback;
        if (d > std::numeric_limits<std::int32_t>::max())
            return std::numeric_limits<std::int32_t>::max();
        if (d < std::numeric_limits<std::int32_t>::min())
            return std::numeric_limits<std::int32_t>::min();
        return static_cast<std::int32_t>(d);
    }
    typeError(keyText(key) + " must be an integer, is " + v.type_name());
}

std::string string(const nlohmann::json& object, std::string_view key, const std::string& fallback)
{
    if (!has(object, key))
        return fallback;
    const nlohmann::json& v = member(object, key);
    if (!v.is_string())
        typeError(keyText(key) + " must be a string, is " + v.type_name());
    return v.get<std::string>();
}

double lenientNumberValue(const nlohmann::json& v, double fallback)
{
    double d = fallback;
    if (v.is_number()) {
        d = v.get<double>();
    } else if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        errno = 0;
        char* end = nullptr;
        const double parsed = std::strtod(s.c_str(), &end);
        if (end == s.c_str() || errno == ERANGE)
            return fallback;
        d = parsed;
    } else {
        return fallback;
    }
    // "nan" and "inf" strings would poison every computation downstream.
    return std::isfinite(d) ? d : fallback;
}

double lenientNumber(const nlohmann::json& object, std::string_view key, double fallback)
{
    if (!has(object, key))
        return fallback;
    return lenientNumberValue(member(object, key), fallback);
}

std::int32_t lenientInteger(const nlohmann::json& object, std::string_view key, std::int32_t fallback)
{
    if (!has(object, key))
        return fallback;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double d = lenientNumberValue(member(object, key), nan);
    return std::isnan(d) ? fallback : roundToInt32(d);
}

bool lenientBool(const nlohmann::json& object, std::string_view key, bool fallback)
{
    if (!has(object, key))
        return fallback;
    const nlohmann::json& v = member(object, key);
    if (v.is_boolean())
        return v.get<bool>();
    if (v.is_number())
        return v.get<double>() != 0.0;
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        if (s == "1" || s == "true")
            return true;
        if (s == "0" || s == "false")
            return false;
    }
    return fallback;
}

std::vector<const nlohmann::json*> listElements(const nlohmann::json& value)
{
    std::vector<const nlohmann::json*> out;
    if (value.is_null())
        return out;
    if (value.is_array() || value.is_object()) {
        for (const nlohmann::json& e : value) // object members come in key order
            out.push_back(&e);
        return out;
    }
    out.push_back(&value);
    return out;
}

std::vector<const nlohmann::json*> listElements(const nlohmann::json& object, std::string_view key)
{
    return listElements(member(object, key));
}

std::uint32_t colour(
    const nlohmann::json& object, std::string_view hexKey, std::string_view opacityKey, const char* defaultHex)
{
    const std::string hex = string(object, hexKey, defaultHex);
    return kx::text::argbFromHex(hex, lenientNumber(object, opacityKey, 1.0));
}

} // namespace kx::tpl::json
