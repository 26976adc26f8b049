#include "ui/editor/resource/media/data/DurationProbe.h"

#include "core/media/MediaSourceReader.h"
#include "utils/Paths.h"

namespace kx::media {

DurationProbe readerDurationProbe()
{
    return [](const std::filesystem::path& path) -> std::int64_t {
        MediaSourceReader reader;
        std::int64_t durationUs = 0;
        if (reader.open(pathToUtf8(path)) == 0)
            durationUs = reader.info().durationUs;
        reader.close();
        return durationUs;
    };
}

} // namespace kx::media
