#include "project/storage/JsonFields.h"

#include <algorithm>
#include <cmath>

#include <spdlog/spdlog.h>

#include <cmath>
#include <limits>

namespace kx::jsonfield {

void throwTypeError(const Json& v, std::string_view expected)
{
    std::string what = "type must be ";
    what += expected;
    what += ", but is ";
    what += v.type_name();
    throw Json::type_error::create(302, what, &v);
}

std::int32_t truncToInt32(double d)
{
    if (std::isnan(d))
        return 0;
    if (d >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    if (d <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(d);
}

std::int64_t truncToInt64(double d)
{
    if (std::isnan(d))
        return 0;
    // 2^63 is exactly representable; anything at or above it saturates.
    if (d >= 9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::max();
    if (d <= -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

std::int32_t toInt32(const Json& v)
{
    switch (v.type()) {
    case Json::value_t::number_integer:
        return static_cast<std::int32_t>(v.get_ref<const Json::number_integer_t&>());
    case Json::value_t::number_unsigned:
        return static_cast<std::int32_t>(v.get_ref<const Json::number_unsigned_t&>());
    case Json::value_t::number_float:
        return truncToInt32(v.get_ref<const Json::number_float_t&>());
    case Json::value_t::boolean:
        return v.get_ref<const Json::boolean_t&>() ? 1 : 0;
    default:
        throwTypeError(v, "number");
    }
}

std::uint32_t toUInt32(const Json& v)
{
    switch (v.type()) {
    case Json::value_t::number_integer:
        return static_cast<std::uint32_t>(v.get_ref<const Json::number_integer_t&>());
    case Json::value_t::number_unsigned:
        return static_cast<std::uint32_t>(v.get_ref<const Json::number_unsigned_t&>());
    case Json::value_t::number_float: {
        const double d = v.get_ref<const Json::number_float_t&>();
        if (std::isnan(d) || d <= 0.0)
            return d <= -1.0 ? static_cast<std::uint32_t>(truncToInt32(d)) : 0u;
        if (d >= 4294967295.0)
            return std::numeric_limits<std::uint32_t>::max();
        return static_cast<std::uint32_t>(d);
    }
    case Json::value_t::boolean:
        return v.get_ref<const Json::boolean_t&>() ? 1u : 0u;
    default:
        throwTypeError(v, "number");
    }
}

std::int64_t toInt64(const Json& v)
{
    switch (v.type()) {
    case Json::value_t::number_integer:
        return v.get_ref<const Json::number_integer_t&>();
    case Json::value_t::number_unsigned:
        return static_cast<std::int64_t>(v.get_ref<const Json::number_unsigned_t&>());
    case Json::value_t::number_float:
        return truncToInt64(v.get_ref<const Json::number_float_t&>());
    default:
        throwTypeError(v, "number");
    }
}

double toDouble(const Json& v)
{
    switch (v.type()) {
    case Json::value_t::number_integer:
        return static_cast<double>(v.get_ref<const Json::number_integer_t&>());
    case Json::value_t::number_unsigned:
        return static_cast<double>(v.get_ref<const Json::number_unsigned_t&>());
    case Json::value_t::number_float:
        return v.get_ref<const Json::number_float_t&>();
    default:
        throwTypeError(v, "number");
    }
}

float toFloat(const Json& v)
{
    if (v.is_boolean())
        return v.get_ref<const Json::boolean_t&>() ? 1.0f : 0.0f;
    // Beyond the float range the value saturates: an infinity would be written as null and make
    // the saved document unreadable.
    const double d = toDouble(v);
    constexpr double kMax = std::numeric_limits<float>::max();
    if (d > kMax)
        return std::numeric_limits<float>::max();
    if (d < -kMax)
        return -std::numeric_limits<float>::max();
    return static_cast<float>(d);
}

bool toBool(const Json& v)
{
    if (!v.is_boolean())
        throwTypeError(v, "boolean");
    return v.get_ref<const Json::boolean_t&>();
}

std::string toString(const Json& v)
{
    if (!v.is_string())
        throwTypeError(v, "string");
    return v.get_ref<const Json::string_t&>();
}

const Json* member(const Json& obj, std::string_view key)
{
    if (!obj.is_object())
        return nullptr;
    const auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

std::int32_t int32Or(const Json& obj, std::string_view key, std::int32_t fallback)
{
    const Json* v = member(obj, key);
    return v ? toInt32(*v) : fallback;
}

std::uint32_t uint32Or(const Json& obj, std::string_view key, std::uint32_t fallback)
{
    const Json* v = member(obj, key);
    return v ? toUInt32(*v) : fallback;
}

std::int64_t int64Or(const Json& obj, std::string_view key, std::int64_t fallback)
{
    const Json* v = member(obj, key);
    return v ? toInt64(*v) : fallback;
}

// A non-finite number in the model is written by the JSON library as null. Reading it back as the
// field's default keeps such a document readable instead of failing the whole project.
std::int64_t clampTimeUs(std::int64_t us)
{
    return std::clamp(us, -kMaxDocumentTimeUs, kMaxDocumentTimeUs);
}

double clampFinite(double value, double bound, double fallback)
{
    if (std::isnan(value))
        return fallback;
    return std::clamp(value, -bound, bound);
}

std::int64_t timeUsOr(const Json& obj, std::string_view key, std::int64_t fallback)
{
    return clampTimeUs(int64Or(obj, key, fallback));
}

double speedOr(const Json& obj, std::string_view key, double fallback)
{
    return clampFinite(doubleOr(obj, key, fallback), kMaxDocumentSpeed, fallback);
}

double doubleOr(const Json& obj, std::string_view key, double fallback)
{
    const Json* v = member(obj, key);
    if (v && v->is_null()) {
        SPDLOG_WARN("JsonFields: '{}' is null (a non-finite number was saved); using {}", key, fallback);
        return fallback;
    }
    return v ? toDouble(*v) : fallback;
}

float floatOr(const Json& obj, std::string_view key, float fallback)
{
    const Json* v = member(obj, key);
    if (v && v->is_null()) {
        SPDLOG_WARN("JsonFields: '{}' is null (a non-finite number was saved); using {}", key, fallback);
        return fallback;
    }
    return v ? toFloat(*v) : fallback;
}

bool boolOr(const Json& obj, std::string_view key, bool fallback)
{
    const Json* v = member(obj, key);
    return v ? toBool(*v) : fallback;
}

std::string stringOr(const Json& obj, std::string_view key, std::string_view fallback)
{
    const Json* v = member(obj, key);
    return v ? toString(*v) : std::string(fallback);
}

const Json* arrayMember(const Json& obj, std::string_view key)
{
    const Json* v = member(obj, key);
    if (v && !v->is_array())
        throwTypeError(*v, "array");
    return v;
}

std::string compactText(const Json& v)
{
    return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace kx::jsonfield
