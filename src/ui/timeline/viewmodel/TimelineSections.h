#pragma once

// The vertical arithmetic of the timeline: the height of the timeline while its divider is
// dragged (bounds, snapping, device-pixel alignment, the stored ratio) and the split of the height
// between the timeline's sections by weights, floors, demands and whole lanes. Pure functions; the
// timeline view model calls them.

#include <QVariant>

#include <utility>
#include <vector>

namespace kx {

// The preview keeps at least this much of the shared height.
inline constexpr double kTimelinePreviewMinHeight = 240.0;
// Largest share of the shared height the timeline may keep.
inline constexpr double kTimelineMaxHeightRatio = 0.95;

double maxTimelineHeight(double available, double minH);
// Clamps to [minH, max(minH, maxH)], then snaps to minH within 8 px (14 px while collapsed) and
// to maxH within 8 px; a value that is not finite reads as minH.
double snapTimelineHeight(double h, double minH, double maxH, bool collapsed);
// Smallest whole number of logical pixels (1 to 20) that spans whole device pixels at `dpr`.
int alignmentStepPx(double dpr);
double alignTimelineHeight(double h, double minH, double maxH, double dpr);
double userTimelineHeight(double ratio, double available, double minH, double maxH, double demandH);
// h / available inside [0, 0.95]; 0 when available <= 0 or the ratio is not finite.
double timelineHeightRatioFor(double h, double available);

struct SectionSpec {
    bool visible = false;
    double weight = 0.0;
    double demand = 0.0;
    double floor = 0.0;
    std::vector<std::pair<double, double>> units; // (top, bottom) of each lane from the section's top
};

// A QML map {"visible", "weight", "demand", "floor", "units"}; anything else is an invisible section.
SectionSpec sectionSpecFromVariant(const QVariant& value);

// Heights per section, in input order: floors, weighted shares of the whole budget, demand fill,
// snapping to whole lanes (a partly shown lane shows at least 20 px) and a final fill.
std::vector<double> distributeSectionBudget(double budget, const std::vector<SectionSpec>& specs);
// Floors each height that is short of its demand to a multiple of `step` and lands what is left
// of the budget on the first adjustable section of `remainderOrder`.
void alignSectionHeights(std::vector<double>& heights, double budget, const std::vector<SectionSpec>& specs, int step,
    const std::vector<int>& remainderOrder);

} // namespace kx
