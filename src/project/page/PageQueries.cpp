#include "project/page/PageQueries.h"

#include "project/model/PageState.h"

namespace kx {

bool hasTtsTaskCaption(const PageState& page, std::string_view taskUuid)
{
    return page.hasTtsResultOfTask(taskUuid);
}

} // namespace kx
