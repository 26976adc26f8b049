#pragma once

// The beat marks of one audio source. Times are seconds (double) on the source's own time line;
// every list is kept finite, non-negative and ascending (duplicates allowed). Plain value type,
// no thread affinity.

#include <array>
#include <cstdint>
#include <vector>

namespace kx::beats {

struct BeatFile {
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
    const std::vector<double>& effectiveBeats() const;

    // Stores a detection result: level i takes the cleaned list lists[4 - i] (the densest input
    // list last becomes level 0), and createTime takes `detectedAt`. Edits and flags stay.
    void setAutoBeats(const std::array<std::vector<double>, kLevels>& lists, double detectedAt);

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

    // "Nothing to save" comparison: same flags, beats equal within 0.001 s (manual, and per level
    // the detection and the effective automatic list), detection times less than 1 s apart.
    bool operator==(const BeatFile& other) const;
};

// Drops values that are not finite or are negative and sorts the rest.
std::vector<double> cleanBeatList(std::vector<double> list);

} // namespace kx::beats

namespace kx {
// Former name of the record.
using BeatList = beats::BeatFile;
} // namespace kx
