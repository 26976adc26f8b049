#include "project/page/GapSlices.h"

#include <QUuid>

#include <cstdlib>

namespace kx {

std::string newSliceUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

void setGapLength(VideoSlice& gap, std::int64_t lengthUs)
{
    gap.displayDurationUs = lengthUs;
    gap.durationUsWithSpeed = lengthUs;
    gap.endUs = lengthUs;
    gap.mediaInfo.durationUs = lengthUs;
}

VideoSlice makeBlankSlice(std::int64_t startUs, std::int64_t lengthUs, const std::string& imagePath)
{
    VideoSlice s;
    s.uuid = newSliceUuid();
    s.mediaInfo.type = media_type::Blank;
    s.mediaInfo.imagePath = imagePath;
    s.scaleMode = scale_mode::Fill;
    s.beginUs = 0;
    s.startTimeUs = startUs;
    setGapLength(s, lengthUs);
    return s;
}

VideoSlice makeGapSlice(std::int64_t startUs, std::int64_t lengthUs, const std::string& blankImagePath)
{
    VideoSlice s = makeBlankSlice(startUs, lengthUs, blankImagePath);
    s.isGap = true;
    return s;
}

int findGapStartingAt(const std::vector<VideoSlice>& slices, std::int64_t timeUs)
{
    for (std::size_t i = 0; i < slices.size(); ++i) {
        if (slices[i].isGap && std::llabs(slices[i].startTimeUs - timeUs) <= kSameTimeToleranceUs) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace kx
