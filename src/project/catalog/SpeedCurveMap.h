#pragma once

#include "project/model/Speed.h"

#include <cstdint>
#include <span>
#include <vector>

namespace kx {

// Time map of a curve-speed slice: which source offset plays at which display offset.
//
// How source length becomes display time: the curve's x is the normalised position in the SOURCE
// window (0 at the slice's source in point, 1 at its out point) and speedAtProgress(points, x) is
// the playback rate there, so playing the source stretch du takes du / speed(x) of display time.
// The source window is cut into 30 equal segments (one when the curve has fewer than two points,
// which plays at speed 1). Each segment plays at one constant rate: the harmonic mean of the curve
// speed over the segment, taken with Simpson's rule from its two ends and its middle, so that the
// segment's display length is Simpson's estimate of the integral of 1 / speed. The whole map is
// therefore linear within each segment, strictly increasing in both directions (every rate lies in
// [0.1, 10]), exactly invertible up to the rounding of each conversion to whole microseconds:
// display -> source -> display returns within 1 us, source -> display -> source within
// ceil(rate / 2) + 1 us. Boundaries are kept in double precision; only the results are rounded
// to the nearest microsecond, and the total display length is the rounded last boundary.
class SpeedCurveMap {
public:
    static constexpr int kMaxSegments = 30;

    // An empty map: no source, no display length; every offset maps to 0.
    SpeedCurveMap() = default;

    // The map of `points` over a source window `sourceLengthUs` long (a negative length counts
    // as 0).
    static SpeedCurveMap build(std::span<const SpeedPoint> points, std::int64_t sourceLengthUs);

    // The source length whose display length comes closest to `displayUs`: a binary search of at
    // most 40 steps over 1 .. max(10 displayUs, displayUs + 1), then the neighbouring candidates
    // are compared (the shorter wins a tie). 0 when displayUs is not positive.
    static std::int64_t findDisplayDurationFor(std::span<const SpeedPoint> points, std::int64_t displayUs);

    bool isEmpty() const { return m_sourceUs <= 0; }
    const std::vector<SpeedPoint>& points() const { return m_points; }
    std::int64_t sourceLengthUs() const { return m_sourceUs; }
    // Timeline length of a curve-speed slice with this source length.
    std::int64_t displayLengthUs() const { return m_displayUs; }

    // Source offset (from the source in point) shown at a display offset (from the slice's
    // timeline start), the offset clamped to [0, displayLengthUs()]. 0 for an empty map.
    std::int64_t sourceOffsetAt(std::int64_t displayOffsetUs) const;

    // Inverse: display offset at which a source offset plays, clamped to [0, sourceLengthUs()].
    std::int64_t displayOffsetAt(std::int64_t sourceOffsetUs) const;

    // Playback rate at a display offset (the rate of the segment holding it); 1 for an empty map.
    double speedAtDisplayOffset(std::int64_t displayOffsetUs) const;

    // Source length over display length; 1 for an empty map.
    double averageSpeed() const;

    // True when the map was built from these points over this source length.
    bool matches(std::span<const SpeedPoint> points, std::int64_t sourceLengthUs) const;

private:
    std::size_t segmentForDisplay(double displayUs) const;

    std::vector<SpeedPoint> m_points;
    std::int64_t m_sourceUs = 0;
    std::int64_t m_displayUs = 0;
    std::vector<double> m_sourceBounds; // segment count + 1 values, from 0 to the source length
    std::vector<double> m_displayBounds; // same, in display time
    std::vector<double> m_rates; // one per segment
};

} // namespace kx
