#pragma once
// Build-time defaults of the secret settings (only Secrets.cpp uses this).
#include "utils/crypto/Secrets.h"

#include <string_view>

namespace kx::detail {

std::string_view builtInSecret(SecretSetting which);

} // namespace kx::detail
