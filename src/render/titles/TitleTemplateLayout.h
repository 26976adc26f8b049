#pragma once

// Boxes for the texts and images of a title template's layout tree, in design units, origin at
// the root box's top-left corner.

#include "render/titles/TitleTemplateSpec.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace kx::tpl {

// Width and height of a title (by id), in design units. Called several times per title.
using TitleTextMeasure = std::function<std::pair<double, double>(std::int32_t titleId)>;

struct TitleLayoutItem {
    std::int32_t refId = 0;
    double x = 0.0;
    double y = 0.0;
    double width = 0.0; // the box given to the leaf
    double height = 0.0;
    double naturalWidth = 0.0; // the leaf's measured size
    double naturalHeight = 0.0;
};

struct TitleLayoutResult {
    double width = 0.0;
    double height = 0.0;
    std::vector<TitleLayoutItem> items; // placement order = stacking order
};

// `measure` must not be empty. Irregularities fall back to defaults with at most one warning of
// each kind per call.
TitleLayoutResult layoutTitleTemplate(const TitleTemplateSpec& spec, const TitleTextMeasure& measure);

} // namespace kx::tpl
