#pragma once

#include <array>
#include <cstddef>
#include <span>

namespace kx {

// Every program of the primitive set, in load order. A feature adds its program by adding an id
// here and a row with the same index to the table in ProgramTable.cpp (a static check keeps the
// two in step).
enum class ProgramId : int {
    Yuv420p,
    Nv12,
    Nv12P010,
    Image,
    BlurGaussian,
    BlurMotion,
    BlurZoom,
    FilterLut,
    FilterAdjust,
    ChromaKey,
    Cutout,
    CutoutMatteBlur,
    CutoutMatteFeatherFloor,
    CutoutMatteExpand,
    CutoutStroke,
    CutoutSdfSeed,
    CutoutSdfJfa,
    CutoutSdfResolve,
    Mask,
    FxBasicMoveScene,
    FxBasicMoveSceneNv12,
    FxV2Passthrough,
    FxV2Split,
    FxV2ColorSeparation,
    FxV2ScanLineJitter,
    FxV2Noise,
    FxV2MonoNoise,
    FxV2Transform,
    FxV2Adjustment,
    FxV2Overlay,
    FxV2Shake,
    FxV2ZoomBlur,
    FxV2Blend,
    FxBasicRollBlur,
    FxBasicCoverColor,
    TransitionWipe,
    TransitionSlide,
    TransitionDissolve,
    TransitionDissolvePlate,
    TransitionWipePlate,
    TransitionSlidePlate,
    TransitionCirclePlate,
    TransitionPixelatePlate,
    TransitionBlurPlate,
    TransitionOverlayPlate,
    TransitionMattePlate,
    TransitionZoomPlate,
    TransitionRotatePlate,
    TransitionShakePlate,
    PlatePassthrough,
    MosaicPixelate,
    BlendMode,
    Magnifier,
    MagnifierSdfBorder,
    MagnifierCover,
    MosaicShapeComposite,
    TransitionBlur,
    TransitionPixelate,
    TransitionCircle,
    TransitionZoom,
    TransitionRotate,
    TransitionShake,
    TransitionOverlay,
    TransitionFloodlightHighlight,
    TransitionFloodlightBlur,
    TransitionFloodlightSelect,
    TransitionRotateZoomTransform,
    TransitionRotateZoomSoulRed,
    TransitionRotateZoomZoomBlur,
    TransitionRotateZoomSwirl,
    Count
};

inline constexpr std::size_t kProgramCount = static_cast<std::size_t>(ProgramId::Count);

struct SamplerBinding {
    const char* name = nullptr; // null ends the list
    int unit = 0;
};

// How a program that did not load is reported.
enum class MissingReport {
    Warning, // the row's message, formatted with the shader folder
    WarningNamingFragment, // the row's message, formatted with the fragment file and the shader folder
    Error, // the row's message at error level (formatted with the shader folder when it has a field)
    GroupOnce, // one warning for the group, after its last row, when any row of it is missing
    GroupOnceWithFlags, // as GroupOnce, formatted with "true"/"false" per row (loaded) and the folder
};

struct ProgramRow {
    ProgramId id;
    const char* vertexFile; // relative to the shader folder ("fx_basic/move_scene.vs")
    const char* fragmentFile;
    std::array<SamplerBinding, 7> samplers; // set once after loading
    bool cached; // program binary cache used
    MissingReport report;
    int group; // rows reported together share a non-zero group
    const char* message; // the group's message sits on every row of the group
};

std::span<const ProgramRow> programTable();
const ProgramRow& programRow(ProgramId id);

} // namespace kx
