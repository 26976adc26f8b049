#include "utils/files/JsonValueOr.h"

#include <cmath>
#include <limits>
#include <optional>

namespace kx {
namespace {

const nlohmann::json* member(const nlohmann::json& object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

template <typename Int> Int saturate(double value)
{
    constexpr auto lo = static_cast<double>(std::numeric_limits<Int>::min());
    // The maximum of a 64-bit type is not exactly representable; compare against 2^63 instead.
    constexpr double hiExclusive = -lo;
    const double t = std::trunc(value);
    if (t < lo)
        return std::numeric_limits<Int>::min();
    if (t >= hiExclusive)
        return std::numeric_limits<Int>::max();
    return static_cast<Int>(t);
}

template <typename Int> Int integerOr(const nlohmann::json& object, std::string_view key, Int fallback, bool boolCounts)
{
    const nlohmann::json* v = member(object, key);
    if (!v)
        return fallback;
    switch (v->type()) {
    case nlohmann::json::value_t::boolean:
        return boolCounts ? static_cast<Int>(v->get<bool>() ? 1 : 0) : fallback;
    case nlohmann::json::value_t::number_integer: {
        const std::int64_t i = v->get<std::int64_t>();
        if (i < std::numeric_limits<Int>::min())
            return std::numeric_limits<Int>::min();
        if (i > std::numeric_limits<Int>::max())
            return std::numeric_limits<Int>::max();
        return static_cast<Int>(i);
    }
    case nlohmann::json::value_t::number_unsigned: {
        const std::uint64_t u = v->get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(std::numeric_limits<Int>::max()) ? std::numeric_limits<Int>::max()
                                                                               : static_cast<Int>(u);
    }
    case nlohmann::json::value_t::number_float: {
        const double d = v->get<double>();
        return std::isnan(d) ? fallback : saturate<Int>(d);
    }
    default:
        return fallback;
    }
}

std::optional<double> numberOf(const nlohmann::json& v, bool boolCounts)
{
    switch (v.type()) {
    case nlohmann::json::value_t::boolean:
        if (!boolCounts)
            return std::nullopt;
        return v.get<bool>() ? 1.0 : 0.0;
    case nlohmann::json::value_t::number_integer:
        return static_cast<double>(v.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned:
        return static_cast<double>(v.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float:
        return v.get<double>();
    default:
        return std::nullopt;
    }
}

} // namespace

std::int32_t jsonValueOr(const nlohmann::json& object, std::string_view key, std::int32_t fallback)
{
    return integerOr<std::int32_t>(object, key, fallback, true);
}

std::int64_t jsonValueOr(const nlohmann::json& object, std::string_view key, std::int64_t fallback)
{
    return integerOr<std::int64_t>(object, key, fallback, false);
}

double jsonValueOr(const nlohmann::json& object, std::string_view key, double fallback)
{
    const nlohmann::json* v = member(object, key);
    if (!v)
        return fallback;
    return numberOf(*v, false).value_or(fallback);
}

float jsonValueOr(const nlohmann::json& object, std::string_view key, float fallback)
{
    const nlohmann::json* v = member(object, key);
    if (!v)
        return fallback;
    const auto d = numberOf(*v, true);
    if (!d)
        return fallback;
    // Out-of-range doubles become infinities explicitly (a plain cast would be undefined).
    if (std::fabs(*d) > static_cast<double>(std::numeric_limits<float>::max()))
        return std::copysign(std::numeric_limits<float>::infinity(), static_cast<float>(std::signbit(*d) ? -1 : 1));
    return static_cast<float>(*d);
}

bool jsonBoolOr(const nlohmann::json& object, std::string_view key, bool fallback)
{
    const nlohmann::json* v = member(object, key);
    if (!v)
        return fallback;
    if (v->is_boolean())
        return v->get<bool>();
    const auto d = numberOf(*v, false);
    return d ? *d != 0.0 : fallback;
}

} // namespace kx
