#pragma once

// The generated large page the session and effects benchmarks measure on: a main track of
// `mainSlices` slices of `sliceUs` with a transition on every tenth junction, `overlays` overlay
// videos spread over lanes 1 to 3, and `captions` captions of 0.6 s spread over the main track.

#include "support/ProjectBuilder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kx::bench {

// Fills the builder's page; returns the main track's length in microseconds.
inline std::int64_t fillLargeSessionPage(
    test::ProjectBuilder& b, int mainSlices, std::int64_t sliceUs, int overlays, int captions)
{
    b.main(std::vector<std::int64_t>(static_cast<std::size_t>(mainSlices), sliceUs));
    auto& main = b.page().videoTracks[0].items;
    for (int i = 10; i < mainSlices; i += 10) {
        main[static_cast<std::size_t>(i)].transition.type = static_cast<TransitionType>(1);
        main[static_cast<std::size_t>(i)].transition.intervalUs = 500000;
    }
    const std::int64_t total = mainSlices * sliceUs;
    for (int i = 0; i < overlays; ++i)
        b.overlay("ov" + std::to_string(i), i * (total / overlays), 3 * test::kSecond, 1 + i % 3);
    for (int i = 0; i < captions; ++i) {
        const std::int64_t start = i * (total / captions);
        b.text("c" + std::to_string(i), start, start + 600000);
    }
    return total;
}

} // namespace kx::bench
