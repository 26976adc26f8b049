#pragma once

// The built-in FX-style transitions: a fixed table between FX unique keys and transition type ids
// (200..205 and 210..237).

#include <cstdint>
#include <string>
#include <string_view>

namespace kx::transition_matte {

// Type id of an FX unique key (exact comparison); 1000 for an empty or unknown key.
std::int32_t typeIdForName(std::string_view key);

// FX unique key of a type id of the table; "" for any other id.
std::string nameForTypeId(std::uint32_t typeId);

} // namespace kx::transition_matte
