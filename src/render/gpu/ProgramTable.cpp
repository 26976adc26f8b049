#include "render/gpu/ProgramTable.h"

namespace kx {

namespace {

using S = SamplerBinding;
using R = MissingReport;
using P = ProgramId;

constexpr std::array<S, 7> kNone {};
constexpr std::array<S, 7> kRgba { S { "tex_rgba", 0 } };
constexpr std::array<S, 7> kYuv { S { "tex_y", 0 }, S { "tex_u", 1 }, S { "tex_v", 2 } };
constexpr std::array<S, 7> kNv12 { S { "tex_y", 0 }, S { "tex_uv", 1 } };
constexpr std::array<S, 7> kDual { S { "tex_aY", 0 }, S { "tex_aU", 1 }, S { "tex_aV", 2 }, S { "tex_bY", 3 },
    S { "tex_bU", 4 }, S { "tex_bV", 5 } };
constexpr std::array<S, 7> kClipA { S { "tex_aY", 0 }, S { "tex_aU", 1 }, S { "tex_aV", 2 } };
constexpr std::array<S, 7> kPlates { S { "u_planeA", 0 }, S { "u_planeB", 1 } };
constexpr std::array<S, 7> kInput { S { "u_input", 0 } };
constexpr std::array<S, 7> kBackdropPlate { S { "u_backdrop", 0 }, S { "u_plate", 1 } };

constexpr int kBlurGroup = 1;
constexpr int kFloodlightGroup = 2;
constexpr int kRotateZoomGroup = 3;

constexpr const char* kBlurMessage = "GpuRasterPrimitive: blur shaders not loaded (gaussian={}, motion={}, zoom={}) -- "
                                     "per-clip Blur Style will fall back to unblurred draw (dir={})";
constexpr const char* kSdfMessage
    = "GpuRasterPrimitive: {} not loaded -- SDF-based Cutout Stroke styles will be skipped (dir={})";
constexpr const char* kPlateFamilyMessage
    = "GpuRasterPrimitive: {} not loaded -- plate-model family falls back to legacy YUV path (dir={})";
constexpr const char* kFloodlightMessage
    = "GpuRasterPrimitive: floodlight chain shaders not all loaded -- Light variant will fall back to the "
      "single-pass approximation in transition_overlay.fs (dir={})";
constexpr const char* kRotateZoomMessage
    = "GpuRasterPrimitive: rotatezoom chain shaders not all loaded -- Zoom2 will fall back to the single-pass "
      "approximation in transition_zoom.fs (dir={})";

constexpr ProgramRow kRows[] = {
    { P::Yuv420p, "yuv420p.vs", "yuv420p.fs", kYuv, true, R::Error, 0,
        "GpuRasterPrimitive: yuv shader compile failed (dir={})" },
    { P::Nv12, "yuv420p.vs", "nv12.fs", kNv12, true, R::Warning, 0,
        "GpuRasterPrimitive: nv12.fs not loaded -- HW NV12 frames will fall back to sws_scale (slower) (dir={})" },
    { P::Nv12P010, "yuv420p.vs", "nv12_p010.fs", kNv12, true, R::Warning, 0,
        "GpuRasterPrimitive: nv12_p010.fs not loaded -- HW P010 frames will be rejected by the renderer (dir={})" },
    { P::Image, "image.vs", "image.fs", kRgba, true, R::Warning, 0,
        "GpuRasterPrimitive: image.vs/.fs not loaded -- drawRgbaPremulOverlay will fail (dir={})" },
    { P::BlurGaussian, "blur.vs", "blur_gaussian.fs", kRgba, true, R::GroupOnceWithFlags, kBlurGroup, kBlurMessage },
    { P::BlurMotion, "blur.vs", "blur_motion.fs", kRgba, true, R::GroupOnceWithFlags, kBlurGroup, kBlurMessage },
    { P::BlurZoom, "blur.vs", "blur_zoom.fs", kRgba, true, R::GroupOnceWithFlags, kBlurGroup, kBlurMessage },
    { P::FilterLut, "blur.vs", "filter_lut.fs", { S { "tex_rgba", 0 }, S { "tex_lut", 3 } }, true, R::Warning, 0,
        "GpuRasterPrimitive: filter_lut.fs not loaded -- per-clip LUT Filter will fall back to unfiltered draw "
        "(dir={})" },
    { P::FilterAdjust, "blur.vs", "filter_adjust.fs", kRgba, true, R::Warning, 0,
        "GpuRasterPrimitive: filter_adjust.fs not loaded -- per-clip Adjust sliders will have no visual effect "
        "(dir={})" },
    { P::ChromaKey, "blur.vs", "chromakey.fs", kRgba, true, R::Warning, 0,
        "GpuRasterPrimitive: chromakey.fs not loaded -- per-clip Chroma will fall back to unkeyed draw (dir={})" },
    { P::Cutout, "blur.vs", "cutout.fs", { S { "tex_rgba", 0 }, S { "tex_matte", 1 } }, true, R::Warning, 0,
        "GpuRasterPrimitive: cutout.fs not loaded -- per-clip Cutout will fall back to plain chroma+filter+blur draw "
        "(dir={})" },
    { P::CutoutMatteBlur, "blur.vs", "cutout_matte_blur.fs", { S { "tex_matte", 0 } }, true, R::Warning, 0,
        "GpuRasterPrimitive: cutout_matte_blur.fs not loaded -- per-clip Cutout will fall back to plain "
        "chroma+filter+blur draw (dir={})" },
    { P::CutoutMatteFeatherFloor, "blur.vs", "cutout_matte_feather_floor.fs",
        { S { "tex_original", 0 }, S { "tex_blurred", 1 } }, true, R::Warning, 0,
        "GpuRasterPrimitive: cutout_matte_feather_floor.fs not loaded -- Cutout Feather may erode the subject's own "
        "interior (dir={})" },
    { P::CutoutMatteExpand, "blur.vs", "cutout_matte_expand.fs", { S { "tex_matte", 0 } }, true, R::Warning, 0,
        "GpuRasterPrimitive: cutout_matte_expand.fs not loaded -- per-clip Cutout Expand will be a no-op (dir={})" },
    { P::CutoutStroke, "blur.vs", "cutout_stroke.fs", { S { "tex_matte", 0 }, S { "tex_sdf", 1 } }, true, R::Warning, 0,
        "GpuRasterPrimitive: cutout_stroke.fs not loaded -- per-clip Cutout Stroke will be skipped (dir={})" },
    { P::CutoutSdfSeed, "blur.vs", "cutout_sdf_seed.fs", { S { "u_field", 0 }, S { "u_matte", 1 } }, true,
        R::WarningNamingFragment, 0, kSdfMessage },
    { P::CutoutSdfJfa, "blur.vs", "cutout_sdf_jfa.fs", { S { "u_field", 0 }, S { "u_matte", 0 } }, true,
        R::WarningNamingFragment, 0, kSdfMessage },
    { P::CutoutSdfResolve, "blur.vs", "cutout_sdf_resolve.fs", { S { "u_field", 0 }, S { "u_matte", 1 } }, true,
        R::WarningNamingFragment, 0, kSdfMessage },
    { P::Mask, "mask.vs", "mask.fs", { S { "inputImageTexture", 0 }, S { "maskShapeTex", 1 } }, true, R::Warning, 0,
        "GpuRasterPrimitive: mask.{{vs,fs}} not loaded -- per-clip Mask will fall back to unmasked draw (dir={})" },
    { P::FxBasicMoveScene, "fx_basic/move_scene.vs", "fx_basic/move_scene.fs",
        { S { "tex_y", 0 }, S { "tex_u", 1 }, S { "tex_v", 2 }, S { "tex_a", 3 } }, true, R::Warning, 0,
        "GpuRasterPrimitive: fx_basic/move_scene.{{vs,fs}} not loaded -- drawFxBasic (YUV420P) will return -4 "
        "(dir={})" },
    { P::FxBasicMoveSceneNv12, "fx_basic/move_scene.vs", "fx_basic/move_scene_nv12.fs", kNv12, true, R::Warning, 0,
        "GpuRasterPrimitive: fx_basic/move_scene_nv12.fs not loaded -- drawFxBasic (NV12) will return -4 (dir={})" },
    { P::FxV2Passthrough, "fx_v2/quad.vs", "fx_v2/passthrough.fs", kNone, true, R::Warning, 0,
        "GpuRasterPrimitive: fx_v2/passthrough not loaded -- drawFxV2 degrades to the plain base picture (dir={})" },
    { P::FxV2Split, "fx_v2/quad.vs", "fx_v2/split.fs", kNone, true, R::Warning, 0,
        "GpuRasterPrimitive: fx_v2/split.fs not loaded -- the split kernel falls back to passthrough (dir={})" },
    { P::FxV2ColorSeparation, "fx_v2/quad.vs", "fx_v2/color_separation.fs", kNone, true, R::Warning, 0,
        "GpuRasterPrimitive: fx_v2/color_separation.fs not loaded -- the colorSeparation kernel falls back to "
        "passthrough (dir={})" },
    { P::FxV2ScanLineJitter, "fx_v2/quad.vs", "fx_v2/scan_line_jitter.fs", kNone, true, R::Warning, 0,
        "GpuRasterPrimitive: fx_v2/scan_line_jitter.fs not loaded -- the scanLineJitter kernel falls back to "
        "passthrough (dir={})" },
    { P::FxV2Noise, "fx_v2/quad.vs", "fx_v2/noise.fs", kNone, true, R::Warning, 0,
        "GpuRasterPrimitive: fx_v2/noise.fs not loaded -- the noise kernel falls back to passthrough (dir={})" },
    { P::FxV2MonoNoise, "fx_v2/quad.vs", "fx_v2/mono_noise.fs", kNone, true, R::Warning, 0,
        "GpuRasterPrimitive: fx_v2/mono_noise.fs not loaded -- the monoNoise kernel falls back to passthrough "
        "(dir={})" },
    { P::FxV2Transform, "fx_v2/quad.vs", "fx_v2/transform.fs", kNone, true, R::Warning, 0,
        "GpuRasterPrimitive: fx_v2/transform.fs not loaded -- the transform kernel falls back to passthrough "
        "(dir={})" },
    { P::FxV2Adjustment, "fx_v2/quad.vs", "fx_v2/adjustment.fs", kNone, true, R::Warning, 0,
        "GpuRasterPrimitive: fx_v2/adjustment.fs not loaded -- the adjustment kernel falls back to passthrough "
        "(dir={})" },
    { P::FxV2Overlay, "fx_v2/quad.vs", "fx_v2/overlay.fs", kNone, true, R::Warning, 0,
        "GpuRasterPrimitive: fx_v2/overlay.fs not loaded -- the image/mask kernels fall back to passthrough "
        "(dir={})" },
    { P::FxV2Shake, "fx_v2/quad.vs", "fx_v2/shake.fs", kNone, true, R::Warning, 0,
        "GpuRasterPrimitive: fx_v2/shake.fs not loaded -- the shake kernel falls back to passthrough (dir={})" },
    { P::FxV2ZoomBlur, "fx_v2/quad.vs", "fx_v2/zoom_blur.fs", kNone, true, R::Warning, 0,
        "GpuRasterPrimitive: fx_v2/zoom_blur.fs not loaded -- the zoomBlur kernel falls back to passthrough "
        "(dir={})" },
    { P::FxV2Blend, "fx_v2/quad.vs", "fx_v2/blend.fs", kBackdropPlate, true, R::Warning, 0,
        "GpuRasterPrimitive: fx_v2/blend.fs not loaded -- drawFxV2 layers past the first will not composite "
        "(dir={})" },
    { P::FxBasicRollBlur, "blur.vs", "fx_basic/roll_blur.fs", kRgba, true, R::Warning, 0,
        "GpuRasterPrimitive: fx_basic/roll_blur.fs not loaded -- roll-velocity branch of drawFxBasic will be "
        "skipped (dir={})" },
    { P::FxBasicCoverColor, "blur.vs", "fx_basic/cover_color.fs", kRgba, true, R::Warning, 0,
        "GpuRasterPrimitive: fx_basic/cover_color.fs not loaded -- flash_black/flash_white will render as an "
        "unmodified picture with no colour cover (dir={})" },
    { P::TransitionWipe, "transition_wipe.vs", "transition_wipe.fs", kDual, false, R::Warning, 0,
        "GpuRasterPrimitive: transition_wipe.vs/fs not loaded -- dual-clip wipe transitions will fall back to "
        "hard-cut (dir={})" },
    { P::TransitionSlide, "transition_slide.vs", "transition_slide.fs", kDual, false, R::Warning, 0,
        "GpuRasterPrimitive: transition_slide.vs/fs not loaded -- dual-clip slide transitions will fall back to "
        "hard-cut (dir={})" },
    { P::TransitionDissolve, "transition_dissolve.vs", "transition_dissolve.fs", kDual, false, R::Warning, 0,
        "GpuRasterPrimitive: transition_dissolve.vs/fs not loaded -- dual-clip dissolve transitions will fall back "
        "to hard-cut (dir={})" },
    { P::TransitionDissolvePlate, "transition_dissolve.vs", "transition_dissolve_plate.fs", kPlates, false, R::Warning,
        0,
        "GpuRasterPrimitive: transition_dissolve_plate.fs not loaded -- plate-model dissolve falls back to legacy "
        "YUV path (dir={})" },
    { P::TransitionWipePlate, "transition_dissolve.vs", "transition_wipe_plate.fs", kPlates, true,
        R::WarningNamingFragment, 0, kPlateFamilyMessage },
    { P::TransitionSlidePlate, "transition_dissolve.vs", "transition_slide_plate.fs", kPlates, true,
        R::WarningNamingFragment, 0, kPlateFamilyMessage },
    { P::TransitionCirclePlate, "transition_dissolve.vs", "transition_circle_plate.fs", kPlates, true,
        R::WarningNamingFragment, 0, kPlateFamilyMessage },
    { P::TransitionPixelatePlate, "transition_dissolve.vs", "transition_pixelate_plate.fs", kPlates, true,
        R::WarningNamingFragment, 0, kPlateFamilyMessage },
    { P::TransitionBlurPlate, "transition_dissolve.vs", "transition_blur_plate.fs", kPlates, true,
        R::WarningNamingFragment, 0, kPlateFamilyMessage },
    { P::TransitionOverlayPlate, "transition_dissolve.vs", "transition_overlay_plate.fs", { S { "u_planeA", 0 } }, true,
        R::WarningNamingFragment, 0, kPlateFamilyMessage },
    { P::TransitionMattePlate, "transition_dissolve.vs", "transition_matte_plate.fs",
        { S { "u_planeA", 0 }, S { "u_planeB", 1 }, S { "u_matte", 2 } }, true, R::WarningNamingFragment, 0,
        kPlateFamilyMessage },
    { P::TransitionZoomPlate, "transition_dissolve.vs", "transition_zoom_plate.fs", kPlates, true,
        R::WarningNamingFragment, 0, kPlateFamilyMessage },
    { P::TransitionRotatePlate, "transition_dissolve.vs", "transition_rotate_plate.fs", kPlates, true,
        R::WarningNamingFragment, 0, kPlateFamilyMessage },
    { P::TransitionShakePlate, "transition_dissolve.vs", "transition_shake_plate.fs", kPlates, true,
        R::WarningNamingFragment, 0, kPlateFamilyMessage },
    { P::PlatePassthrough, "transition_dissolve.vs", "plate_passthrough.fs", { S { "u_plate", 0 } }, false, R::Warning,
        0,
        "GpuRasterPrimitive: plate_passthrough.fs not loaded -- per-clip plate composite falls back to direct draw "
        "(dir={})" },
    { P::MosaicPixelate, "transition_dissolve.vs", "mosaic_pixelate.fs", { S { "u_backdrop", 0 } }, false, R::Warning,
        0,
        "GpuRasterPrimitive: mosaic_pixelate.fs not loaded -- Mosaic Square/Triangle/Hexagon styles unavailable "
        "(dir={})" },
    { P::BlendMode, "transition_dissolve.vs", "blend_mode.fs", kBackdropPlate, false, R::Error, 0,
        "GpuRasterPrimitive: failed to load blend_mode shader" },
    { P::Magnifier, "transition_dissolve.vs", "magnifier.fs", { S { "u_backdrop", 0 }, S { "u_maskTex", 1 } }, false,
        R::Warning, 0, "GpuRasterPrimitive: magnifier.fs not loaded -- Magnifier unavailable (dir={})" },
    { P::MagnifierSdfBorder, "transition_dissolve.vs", "magnifier_sdf_border.fs", { S { "u_sdfTex", 0 } }, false,
        R::Warning, 0,
        "GpuRasterPrimitive: magnifier_sdf_border.fs not loaded -- Magnifier Square2 sdf border unavailable "
        "(dir={})" },
    { P::MagnifierCover, "transition_dissolve.vs", "magnifier_cover.fs", { S { "u_coverTex", 0 } }, false, R::Warning,
        0,
        "GpuRasterPrimitive: magnifier_cover.fs not loaded -- Magnifier Style1/Style2 cover image unavailable "
        "(dir={})" },
    { P::MosaicShapeComposite, "transition_dissolve.vs", "mosaic_shape_composite.fs", { S { "u_blurred", 0 } }, false,
        R::Warning, 0,
        "GpuRasterPrimitive: mosaic_shape_composite.fs not loaded -- Mosaic Blur/Glass style unavailable (dir={})" },
    { P::TransitionBlur, "transition_blur.vs", "transition_blur.fs", kDual, false, R::Warning, 0,
        "GpuRasterPrimitive: transition_blur.vs/fs not loaded -- dual-clip blur transitions will fall back to "
        "hard-cut (dir={})" },
    { P::TransitionPixelate, "transition_pixelate.vs", "transition_pixelate.fs", kDual, false, R::Warning, 0,
        "GpuRasterPrimitive: transition_pixelate.vs/fs not loaded -- dual-clip pixelate transitions will fall back "
        "to hard-cut (dir={})" },
    { P::TransitionCircle, "transition_circle.vs", "transition_circle.fs", kDual, false, R::Warning, 0,
        "GpuRasterPrimitive: transition_circle.vs/fs not loaded -- dual-clip circle transitions will fall back to "
        "hard-cut (dir={})" },
    { P::TransitionZoom, "transition_zoom.vs", "transition_zoom.fs", kDual, false, R::Warning, 0,
        "GpuRasterPrimitive: transition_zoom.vs/fs not loaded -- dual-clip zoom transitions will fall back to "
        "hard-cut (dir={})" },
    { P::TransitionRotate, "transition_rotate.vs", "transition_rotate.fs", kDual, false, R::Warning, 0,
        "GpuRasterPrimitive: transition_rotate.vs/fs not loaded -- dual-clip rotate transitions will fall back to "
        "hard-cut (dir={})" },
    { P::TransitionShake, "transition_shake.vs", "transition_shake.fs", kDual, false, R::Warning, 0,
        "GpuRasterPrimitive: transition_shake.vs/fs not loaded -- dual-clip shake transitions will fall back to "
        "hard-cut (dir={})" },
    { P::TransitionOverlay, "transition_overlay.vs", "transition_overlay.fs", kClipA, false, R::Warning, 0,
        "GpuRasterPrimitive: transition_overlay.vs/fs not loaded -- dual-clip overlay transitions will fall back to "
        "hard-cut (dir={})" },
    { P::TransitionFloodlightHighlight, "transition_overlay.vs", "transition_floodlight_highlight.fs", kClipA, true,
        R::GroupOnce, kFloodlightGroup, kFloodlightMessage },
    { P::TransitionFloodlightBlur, "transition_overlay.vs", "transition_floodlight_blur.fs", kInput, true, R::GroupOnce,
        kFloodlightGroup, kFloodlightMessage },
    { P::TransitionFloodlightSelect, "transition_overlay.vs", "transition_floodlight_select.fs",
        { S { "u_highlight", 0 }, S { "tex_aY", 1 }, S { "tex_aU", 2 }, S { "tex_aV", 3 } }, true, R::GroupOnce,
        kFloodlightGroup, kFloodlightMessage },
    { P::TransitionRotateZoomTransform, "transition_overlay.vs", "transition_rotatezoom_transform.fs", kClipA, true,
        R::GroupOnce, kRotateZoomGroup, kRotateZoomMessage },
    { P::TransitionRotateZoomSoulRed, "transition_overlay.vs", "transition_rotatezoom_soulred.fs", kInput, true,
        R::GroupOnce, kRotateZoomGroup, kRotateZoomMessage },
    { P::TransitionRotateZoomZoomBlur, "transition_overlay.vs", "transition_rotatezoom_zoomblur.fs", kInput, true,
        R::GroupOnce, kRotateZoomGroup, kRotateZoomMessage },
    { P::TransitionRotateZoomSwirl, "transition_overlay.vs", "transition_rotatezoom_swirl.fs", kInput, true,
        R::GroupOnce, kRotateZoomGroup, kRotateZoomMessage },
};

constexpr bool rowsInIdOrder()
{
    for (std::size_t i = 0; i < std::size(kRows); ++i)
        if (static_cast<std::size_t>(kRows[i].id) != i)
            return false;
    return true;
}

static_assert(std::size(kRows) == kProgramCount, "one row per ProgramId");
static_assert(rowsInIdOrder(), "rows are listed in ProgramId order");

} // namespace

std::span<const ProgramRow> programTable()
{
    return kRows;
}

const ProgramRow& programRow(ProgramId id)
{
    return kRows[static_cast<std::size_t>(id)];
}

} // namespace kx
