// The effects controller's operations whose features are built separately (crop and speed,
// audio, keying and cutout, masks, element colours, mosaic and magnifier, fades, effect scripts,
// zoom, music and text items, the bulk "apply to all" family). Until then each keeps the QML
// surface whole: it logs once per call at debug level, changes nothing and answers the
// operation's refusal value.

#include "session/EffectsController.h"

#include <spdlog/spdlog.h>

namespace kx {

namespace {

void notBuiltYet(const char* op)
{
    spdlog::debug("{}: not available in this build", op);
}

} // namespace

bool EffectsController::coverCropSliceToAspect(const QString&, double)
{
    notBuiltYet("coverCropSliceToAspect");
    return false;
}

bool EffectsController::applyOpacityToAllVideoSlices(const QString&, double)
{
    notBuiltYet("applyOpacityToAllVideoSlices");
    return false;
}

bool EffectsController::applyVoiceEffectToAllInTrack(const QString&, int)
{
    notBuiltYet("applyVoiceEffectToAllInTrack");
    return false;
}

bool EffectsController::applyBorderToAllVideoSlices(const QString&, int, const QColor&)
{
    notBuiltYet("applyBorderToAllVideoSlices");
    return false;
}

bool EffectsController::setSliceBackground(const QString&, int, const QVariantMap&)
{
    notBuiltYet("setSliceBackground");
    return false;
}

QVariantMap EffectsController::sliceBackground(const QString&) const
{
    notBuiltYet("sliceBackground");
    return {};
}

bool EffectsController::applyBackgroundToAllVideoSlices(int, const QVariantMap&)
{
    notBuiltYet("applyBackgroundToAllVideoSlices");
    return false;
}

bool EffectsController::applyBlurToAllVideoSlices(int, double)
{
    notBuiltYet("applyBlurToAllVideoSlices");
    return false;
}

bool EffectsController::applyBlendingToAllVideoSlices(const QString&, int, double)
{
    notBuiltYet("applyBlendingToAllVideoSlices");
    return false;
}

bool EffectsController::sliceIsElementSticker(const QString&) const
{
    notBuiltYet("sliceIsElementSticker");
    return false;
}

QStringList EffectsController::sliceSvgColors(const QString&) const
{
    notBuiltYet("sliceSvgColors");
    return {};
}

QVariantMap EffectsController::sliceSvgColorMap(const QString&) const
{
    notBuiltYet("sliceSvgColorMap");
    return {};
}

void EffectsController::beginSvgColorSession(const QString&)
{
    notBuiltYet("beginSvgColorSession");
}

void EffectsController::cancelSvgColorSession(const QString&)
{
    notBuiltYet("cancelSvgColorSession");
}

void EffectsController::previewSliceSvgColorMap(const QString&, const QVariantMap&)
{
    notBuiltYet("previewSliceSvgColorMap");
}

bool EffectsController::setSliceSvgColorMap(const QString&, const QVariantMap&)
{
    notBuiltYet("setSliceSvgColorMap");
    return false;
}

int EffectsController::countSvgColorUsage(const QString&, const QString&) const
{
    notBuiltYet("countSvgColorUsage");
    return 0;
}

bool EffectsController::applySvgColorValueToAll(const QString&, const QString&, const QString&)
{
    notBuiltYet("applySvgColorValueToAll");
    return false;
}

bool EffectsController::setSliceFrameSvgInfo(const QString&, const QString&, qint64, int, int, const QString&)
{
    notBuiltYet("setSliceFrameSvgInfo");
    return false;
}

QVariantMap EffectsController::frameCoverCrop(const QString&) const
{
    notBuiltYet("frameCoverCrop");
    return {};
}

bool EffectsController::setSliceMockupOverlay(const QString&, const QString&, const QString&)
{
    notBuiltYet("setSliceMockupOverlay");
    return false;
}

bool EffectsController::applyAnimationToAllVideoSlices(const QString&, int)
{
    notBuiltYet("applyAnimationToAllVideoSlices");
    return false;
}

bool EffectsController::applyFadeToAllVideoSlices(const QString&, double, double)
{
    notBuiltYet("applyFadeToAllVideoSlices");
    return false;
}

bool EffectsController::applyFadeToAllVideoSlices(double, double)
{
    notBuiltYet("applyFadeToAllVideoSlices");
    return false;
}

bool EffectsController::applySpeedToAllVideoSlices(const QString&, double)
{
    notBuiltYet("applySpeedToAllVideoSlices");
    return false;
}

bool EffectsController::applyVolumeToAllVideoSlices(double, bool)
{
    notBuiltYet("applyVolumeToAllVideoSlices");
    return false;
}

bool EffectsController::applyVolumeAndDenoiseToAllVideoSlices(const QString&, double, bool, bool, int)
{
    notBuiltYet("applyVolumeAndDenoiseToAllVideoSlices");
    return false;
}

bool EffectsController::applyDenoiseToAllVideoSlices(bool, int)
{
    notBuiltYet("applyDenoiseToAllVideoSlices");
    return false;
}

bool EffectsController::applyTransitionToAllMainTrackJunctions(int, qlonglong)
{
    notBuiltYet("applyTransitionToAllMainTrackJunctions");
    return false;
}

bool EffectsController::applyMatteToAllMainTrackJunctions(const QString&, qlonglong)
{
    notBuiltYet("applyMatteToAllMainTrackJunctions");
    return false;
}

bool EffectsController::setSliceFxByKey(const QString&, const QString&, qint64, qint64)
{
    notBuiltYet("setSliceFxByKey");
    return false;
}

bool EffectsController::setSliceAiEffect(
    const QString&, const QString&, const QString&, const QString&, const QVariantMap&, double, double)
{
    notBuiltYet("setSliceAiEffect");
    return false;
}

bool EffectsController::setSliceAiEffectWindow(const QString&, double, double)
{
    notBuiltYet("setSliceAiEffectWindow");
    return false;
}

bool EffectsController::clearSliceAiEffect(const QString&)
{
    notBuiltYet("clearSliceAiEffect");
    return false;
}

bool EffectsController::setSliceFxLoopLength(const QString&, qint64)
{
    notBuiltYet("setSliceFxLoopLength");
    return false;
}

bool EffectsController::setSliceFxParam(const QString&, const QString&, double)
{
    notBuiltYet("setSliceFxParam");
    return false;
}

bool EffectsController::clearSliceFxParam(const QString&, const QString&)
{
    notBuiltYet("clearSliceFxParam");
    return false;
}

bool EffectsController::applyFxToAllVideoSlices(const QString&, int, qlonglong, qlonglong)
{
    notBuiltYet("applyFxToAllVideoSlices");
    return false;
}

bool EffectsController::applyAiEffectToAllVideoSlices(
    const QString&, const QString&, const QString&, const QString&, const QVariantMap&)
{
    notBuiltYet("applyAiEffectToAllVideoSlices");
    return false;
}

bool EffectsController::clearAiEffectFromAllVideoSlices(const QString&)
{
    notBuiltYet("clearAiEffectFromAllVideoSlices");
    return false;
}

int EffectsController::sliceFxType(const QString&) const
{
    notBuiltYet("sliceFxType");
    return 0;
}

qint64 EffectsController::sliceFxDurationMs(const QString&) const
{
    notBuiltYet("sliceFxDurationMs");
    return 0;
}

qint64 EffectsController::sliceFxStartOffsetMs(const QString&) const
{
    notBuiltYet("sliceFxStartOffsetMs");
    return 0;
}

qint64 EffectsController::sliceFxLoopLengthMs(const QString&) const
{
    notBuiltYet("sliceFxLoopLengthMs");
    return 0;
}

bool EffectsController::applyZoomToAllVideoSlices(const QString&, int)
{
    notBuiltYet("applyZoomToAllVideoSlices");
    return false;
}

bool EffectsController::applyTransitionToAllVideoSlices(int, qlonglong)
{
    notBuiltYet("applyTransitionToAllVideoSlices");
    return false;
}

bool EffectsController::applyVolumeToAllMusicItems(double)
{
    notBuiltYet("applyVolumeToAllMusicItems");
    return false;
}

bool EffectsController::applyVolumeAndDenoiseToAllMusicItems(double, bool, int)
{
    notBuiltYet("applyVolumeAndDenoiseToAllMusicItems");
    return false;
}

bool EffectsController::applyDenoiseToAllMusicItems(bool, int)
{
    notBuiltYet("applyDenoiseToAllMusicItems");
    return false;
}

bool EffectsController::applyFadeToAllMusicItems(double, double)
{
    notBuiltYet("applyFadeToAllMusicItems");
    return false;
}

bool EffectsController::setSubtitleContent(const QString&, const QString&)
{
    notBuiltYet("setSubtitleContent");
    return false;
}

bool EffectsController::setSubtitleTitleTemplateTexts(const QString&, const QStringList&)
{
    notBuiltYet("setSubtitleTitleTemplateTexts");
    return false;
}

bool EffectsController::setSubtitleTitleTemplateJson(const QString&, const QString&, int)
{
    notBuiltYet("setSubtitleTitleTemplateJson");
    return false;
}

bool EffectsController::setSubtitleStyle(const QString&, const QString&, const QString&, double, bool, bool, bool, uint,
    uint, double, bool, bool, uint, int, double, double, bool, uint, int, double, double, double, double, int, int, int,
    int, int, double, int, int, bool)
{
    notBuiltYet("setSubtitleStyle");
    return false;
}

bool EffectsController::setSubtitlePosition(const QString&, double, double)
{
    notBuiltYet("setSubtitlePosition");
    return false;
}

bool EffectsController::nudgeSubtitlePosition(const QString&, double, double)
{
    notBuiltYet("nudgeSubtitlePosition");
    return false;
}

bool EffectsController::setSubtitleGridSnap(const QString&, int)
{
    notBuiltYet("setSubtitleGridSnap");
    return false;
}

QVariantMap EffectsController::subtitleItemStyle(const QString&) const
{
    notBuiltYet("subtitleItemStyle");
    return {};
}

bool EffectsController::setSubtitleOpacity(const QString&, double)
{
    notBuiltYet("setSubtitleOpacity");
    return false;
}

double EffectsController::subtitleOpacity(const QString&) const
{
    notBuiltYet("subtitleOpacity");
    return 1.0;
}

bool EffectsController::previewSubtitleOpacity(const QString&, double)
{
    notBuiltYet("previewSubtitleOpacity");
    return false;
}

bool EffectsController::setSubtitleVolume(const QString&, double)
{
    notBuiltYet("setSubtitleVolume");
    return false;
}

double EffectsController::subtitleVolume(const QString&) const
{
    notBuiltYet("subtitleVolume");
    return 1.0;
}

bool EffectsController::applyVolumeToAllTtsSubtitles(double)
{
    notBuiltYet("applyVolumeToAllTtsSubtitles");
    return false;
}

bool EffectsController::setSubtitleBlendMode(const QString&, int)
{
    notBuiltYet("setSubtitleBlendMode");
    return false;
}

int EffectsController::subtitleBlendMode(const QString&) const
{
    notBuiltYet("subtitleBlendMode");
    return 0;
}

bool EffectsController::setSubtitleBlendModeAndResetOpacity(const QString&, int)
{
    notBuiltYet("setSubtitleBlendModeAndResetOpacity");
    return false;
}

bool EffectsController::resetTextBlending(const QString&)
{
    notBuiltYet("resetTextBlending");
    return false;
}

bool EffectsController::applyBlendingToAllSubtitles(const QString&, int, double)
{
    notBuiltYet("applyBlendingToAllSubtitles");
    return false;
}

bool EffectsController::setSubtitleAnimation(const QString&, int, int, double)
{
    notBuiltYet("setSubtitleAnimation");
    return false;
}

QVariantMap EffectsController::subtitleAnimation(const QString&) const
{
    notBuiltYet("subtitleAnimation");
    return {};
}

bool EffectsController::applyAnimationToAllSubtitles(const QString&, int)
{
    notBuiltYet("applyAnimationToAllSubtitles");
    return false;
}

bool EffectsController::setSubtitleWordAnimation(const QString&, int, double, int)
{
    notBuiltYet("setSubtitleWordAnimation");
    return false;
}

QVariantMap EffectsController::subtitleWordAnimation(const QString&) const
{
    notBuiltYet("subtitleWordAnimation");
    return {};
}

bool EffectsController::applySubtitleWordAnimationToAll(const QString&)
{
    notBuiltYet("applySubtitleWordAnimationToAll");
    return false;
}

bool EffectsController::applyCaptionTemplateToSource(const QString&, const QString&)
{
    notBuiltYet("applyCaptionTemplateToSource");
    return false;
}

bool EffectsController::applyCaptionTemplateToAll(const QString&)
{
    notBuiltYet("applyCaptionTemplateToAll");
    return false;
}

QString EffectsController::captionTemplateIdForApplyAll() const
{
    notBuiltYet("captionTemplateIdForApplyAll");
    return {};
}

QString EffectsController::subtitleCaptionTemplateId(const QString&) const
{
    notBuiltYet("subtitleCaptionTemplateId");
    return {};
}

bool EffectsController::applyFontFamilyToAllSubtitles(const QString&, int)
{
    notBuiltYet("applyFontFamilyToAllSubtitles");
    return false;
}

bool EffectsController::applyFontSizeToAllSubtitles(const QString&, int)
{
    notBuiltYet("applyFontSizeToAllSubtitles");
    return false;
}

bool EffectsController::applyColorStyleToAllSubtitles(const QString&, int)
{
    notBuiltYet("applyColorStyleToAllSubtitles");
    return false;
}

bool EffectsController::applyFormatStyleToAllSubtitles(const QString&, int)
{
    notBuiltYet("applyFormatStyleToAllSubtitles");
    return false;
}

bool EffectsController::applySpacingToAllSubtitles(const QString&, int)
{
    notBuiltYet("applySpacingToAllSubtitles");
    return false;
}

bool EffectsController::applyPositionToAllSubtitles(const QString&)
{
    notBuiltYet("applyPositionToAllSubtitles");
    return false;
}

} // namespace kx
