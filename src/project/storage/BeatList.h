#pragma once

// The beat marks of one audio source. Times are seconds (double) on the source's own time line;
// every list is kept ascending (duplicates allowed).

#include <array>
#include <cstdint>
#include <vector>

namespace kx {

struct BeatList {
    static constexpr int kLevels = 5;

    bool isAutoBeatsEnabled = false;
    std::int32_t autoBeatsIntensity = 4; // level 0..4, used clamped
    std::vector<double> manual;
    std::array<std::vector<double>, kLevels> original; // from detection, one list per level
    std::array<std::vector<double>, kLevels> custom; // the user's edited copy; empty = unedited
    double createTime = 0.0; // seconds since the Unix epoch of the detection; 0 = none

    // The level in use: autoBeatsIntensity clamped to 0..4.
    int level() const;

    // The beats in effect: manual while auto is off, else the current level's custom list when it
    // is not empty, otherwise its original list.
    const std::vector<double>& beats() const;

    // The list an edit changes: manual while auto is off, else the current level's custom list,
    // seeded from its original list when it is still empty.
    std::vector<double>& editableBeats();

    // True when some edited level differs from its detection inside [a, b).
    bool hasCustomEditsInRange(double a, double b) const;

    bool hasDetectedBeats() const;

    // Some detection exists, has a time, and is less than three days older than `nowSec`.
    bool isDetectionFresh(double nowSec) const;

    // Undoes the edits inside [a, b): removes manual beats there (auto off) or puts the detected
    // beats back into every edited level, dropping edits that then match the detection.
    void resetRange(double a, double b);
};

} // namespace kx
