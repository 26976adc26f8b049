#include "session/BodyFxEvictions.h"

#include "project/model/VideoSlice.h"
#include "render/compositor/BodyFxPrewarm.h"
#include "render/compositor/LayerEffectPass.h"

namespace kx {

void requestBodyFxEviction(std::uint64_t key)
{
    BodyFxEvictionQueue::instance().push(key);
}

void requestBodyFxEvictionsForSlice(const VideoSlice& slice)
{
    if (slice.uuid.empty())
        return;
    // The renderers key an instance by (slice uuid, the path it decodes).
    requestBodyFxEviction(hashCacheKey(slice.uuid, slice.mediaInfo.imagePath));
    if (slice.photoCutout && !slice.photoCutout->imagePath.empty())
        requestBodyFxEviction(hashCacheKey(slice.uuid, slice.photoCutout->imagePath));
    if (slice.reverseInfo.isValid())
        requestBodyFxEviction(hashCacheKey(slice.uuid, slice.reverseInfo.mediaInfo.imagePath));
}

} // namespace kx
