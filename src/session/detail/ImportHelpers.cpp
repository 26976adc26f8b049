#include "session/detail/ImportHelpers.h"

#include "project/storage/Uuid.h"

#include <algorithm>
#include <cctype>

namespace kx::session_detail {

std::string newLowerUuid()
{
    std::string id = generateUuidV4();
    std::transform(
        id.begin(), id.end(), id.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return id;
}

} // namespace kx::session_detail
