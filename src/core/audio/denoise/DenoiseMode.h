#pragma once

namespace kx {

// Normalises a stored noise-removal level: 0, 2 and 3 stay, every other value becomes 1, so a level
// outside 0..3 behaves exactly like level 1 in the parameters and in the cache key.
constexpr int denoiseModeFromInt(int level)
{
    return (level == 0 || level == 2 || level == 3) ? level : 1;
}

} // namespace kx
