#pragma once

#include <cstdint>
#include <limits>

namespace kx {

// Anchor of an overlay slice, music item or text item on the main-track sections (section k is the
// k-th main-track slice). Run time only: rebuilt after loading, never stored in the project file.
// Items hold the four values as their own members (pinStartSec, ...); sectionPinOf / setSectionPin
// move them as one record.
struct SectionPin {
    static constexpr std::int32_t kNone = std::numeric_limits<std::int32_t>::max();

    std::int32_t pinStartSec = kNone; // section holding the start
    std::int64_t pinStartFt = 0; // offset of the start from that section's start, us
    std::int32_t pinEndSec = kNone; // section holding the end; kNone keeps the length
    std::int64_t pinEndFt = 0;

    // The same four values under the names the clipboard code uses.
    std::int32_t& startSection() { return pinStartSec; }
    std::int32_t startSection() const { return pinStartSec; }
    std::int64_t& startOffsetUs() { return pinStartFt; }
    std::int64_t startOffsetUs() const { return pinStartFt; }
    std::int32_t& endSection() { return pinEndSec; }
    std::int32_t endSection() const { return pinEndSec; }
    std::int64_t& endOffsetUs() { return pinEndFt; }
    std::int64_t endOffsetUs() const { return pinEndFt; }

    bool isStartPinned() const { return pinStartSec != kNone; }
    bool isEndPinned() const { return pinEndSec != kNone; }

    bool operator==(const SectionPin&) const = default;
};

// The pin of any item that carries the four pin members.
template <typename Item> SectionPin sectionPinOf(const Item& item)
{
    return SectionPin { item.pinStartSec, item.pinStartFt, item.pinEndSec, item.pinEndFt };
}

template <typename Item> void setSectionPin(Item& item, const SectionPin& pin)
{
    item.pinStartSec = pin.pinStartSec;
    item.pinStartFt = pin.pinStartFt;
    item.pinEndSec = pin.pinEndSec;
    item.pinEndFt = pin.pinEndFt;
}

template <typename Item> void clearSectionPin(Item& item)
{
    setSectionPin(item, SectionPin {});
}

} // namespace kx
