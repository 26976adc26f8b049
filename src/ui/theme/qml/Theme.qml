pragma Singleton
import QtQuick

// Design tokens of the user interface and a few layout rules that many screens share.
// Every token is constant for the life of the engine except `dpr`, which the main window binds to
// its screen's device pixel ratio. Eight-digit colours carry the alpha byte first (#AARRGGBB).
QtObject {
    id: theme

    // Device pixel ratio of the main window's screen; 1.0 until the window binds it.
    property real dpr: 1.0

    // Font family of all UI text in the interface language, fixed when the singleton is created.
    readonly property string fontFamily: (typeof i18n !== "undefined" && i18n)
        ? i18n.fontFamilyForLanguage(i18n.language) : "NotoSansUI"
    readonly property int fontSmall: 11
    readonly property int fontRulerLabel: 12
    readonly property int fontBody: 13
    readonly property int fontTitle: 16

    readonly property color bgPrimary: "#131416"
    readonly property color bgSecondary: "#101113"
    readonly property color bgPanel: "#1C1E21"
    readonly property color bgBlack: "#000000"
    readonly property color borderPrimary: "#232529"
    readonly property color borderSecondary: "#232326"
    readonly property color accent: "#006FFF"
    readonly property color accentHover: "#0060E0"
    readonly property color itemBg: "#1a1a1d"
    readonly property color tabSelectedBg: "#36373C"
    readonly property color btnBg: "#232326"
    readonly property color sliderTrackBg: "#3E434E"
    readonly property color textInputBorder: "#127A7B"
    readonly property color textInputSelection: "#4D09FDFF"
    readonly property color neutralChipBg: "#36373C"
    readonly property color neutralChipActiveBg: "#4E5057"
    readonly property color inputChipBg: "#232326"
    readonly property color inputChipBorder: "#36373C"
    readonly property color presetGridChipBg: "#313339"
    readonly property color presetGridChipSelectedBorder: "#FFCC01"
    readonly property color homeSidebarBg: "#17191D"
    readonly property color homeAccentBlue: "#00B4FF"
    readonly property color homeTextSubtle: "#858A95"
    readonly property color homeCardBg: "#05ffffff"
    readonly property color homeCardBorder: "#0dffffff"
    readonly property color homeTabActiveBg: "#1affffff"
    readonly property color homeCardHoverShade: "#14000000"
    readonly property list<color> homeNewProjectGradientColors: ["#a5daf9", "#7dc3fb", "#55acfc", "#6272ed", "#646aeb", "#7971ea", "#8a83eb", "#9f99ec", "#c5c2ee", "#ecebf0"]
    readonly property list<real> homeNewProjectGradientStops: [0.0, 0.10817, 0.21635, 0.62907, 0.72245, 0.82684, 0.88769, 0.94471, 0.97235, 1.0]
    readonly property color homePopupBg: "#2c2e34"
    readonly property color homeAvatarBg: "#3a4a5e"
    readonly property color homeAvatarDefaultBg: "#1c1e22"
    readonly property color settingsControlBg: "#14ffffff"
    readonly property color settingsValueChipBg: "#2E3034"
    readonly property color settingsSwitchOff: "#3a3c41"
    readonly property int settingsPanelPaddingLeft: 32
    readonly property int settingsPanelPaddingRight: 39
    readonly property int settingsPanelPaddingTop: 30
    readonly property color textPrimary: "white"
    readonly property color textSecondary: "#b3ffffff"
    readonly property color textTertiary: "#80ffffff"
    readonly property color textQuaternary: "#73ffffff"
    readonly property color textDim: "#4dffffff"
    readonly property color textSubtle: "#33ffffff"
    readonly property color textOverlayBg: "#26ffffff"
    readonly property color toastPillBg: "#bf30343c"
    readonly property color textOverlayHoverBg: "#40ffffff"
    readonly property color separator: "#12ffffff"
    readonly property color danger: "#FF5C5C"
    readonly property color dropDestNormalBg: Qt.rgba(0, 0, 0, 0.4)
    readonly property color dropDestActiveBg: Qt.rgba(0x31 / 255, 0x97 / 255, 0xFF / 255, 0.4)
    readonly property color dropDestDisabledBg: Qt.rgba(1, 0, 0, 0.4)
    readonly property color cutoutTaskPopoverBg: "#26292F"
    readonly property color dialogPopupBg: "#26292F"
    readonly property color captionSyncBarBg: "#26292F"
    readonly property color captionTemplateSectionBg: "#313339"
    readonly property color captionEditBoxBg: "#232326"
    readonly property color captionEditBoxBorder: "#36373C"
    readonly property color captionSearchMatchBg: "#DFBE16"
    readonly property color captionSearchCurrentBg: "#E79813"
    readonly property color captionSearchMatchText: "#000000"
    readonly property color dialogScrim: "#80000000"
    readonly property color buttonNeutralBg: "#353639"
    readonly property color creditBlockBg: "#30343C"
    readonly property color aiFrameSlotBg: "#46484F"
    readonly property color creditTextOther: "#858A95"
    readonly property color aiCutoutProgressTrack: "#202226"
    readonly property color aiCutoutProgressStart: "#00C6E8"
    readonly property color aiCutoutProgressEnd: "#008CFF"
    readonly property color cutoutStopButtonBorder: "#30343C"
    readonly property color shortcutsContentCardBg: "#141415"
    readonly property color shortcutsTabActiveBg: "#34383D"
    readonly property real previewChromeOverhang: 4
    readonly property real previewTopInset: 8
    readonly property real previewSideInset: 8
    readonly property int titleBarHeight: 36
    readonly property int controlBarHeight: 36
    readonly property color keyframeCurveAccent: "#FFCC01"
    readonly property color keyframeTileBg: "#2A2A2C"
    readonly property color keyframeTileBgSelected: "#6A5F35"
    readonly property color keyframeTileBorder: "#3A3A3C"
    readonly property color keyframeKnobPressed: "#47484B"
    readonly property color keyframeBubbleText: "#1C1E21"
    readonly property color keyframeGridLine: "#2EFFFFFF"
    readonly property color timelineTrackBg: "#1E2128"
    readonly property color timelineClipSelected: "#FFCC01"
    readonly property color timelineClipSelectedPhoto: trackPipBorder
    readonly property color timelineClipSelectedPip: timelineClipSelectedPhoto
    readonly property color timelineClipSelectedMusic: trackBgmBorder
    readonly property color timelineClipSelectedText: trackTitleBorder
    readonly property color timelinePlayhead: "#FFFFFF"
    readonly property color timelineRulerText: "#8FFFFFFF"
    readonly property color timelineRulerTick: "#4DFFFFFF"
    readonly property color timelineClipPlaceholder: "#2A2D35"
    readonly property color timelineHintText: "#535965"
    readonly property color timelineHintBandBg: "#24272C"
    readonly property color timelineWaveformIdle: "#5D626F"
    readonly property color timelineWaveformSelectedBar: "#997D0D"
    readonly property color timelineWaveformSelectedBg: "#332E19"
    readonly property color timelineClipSelOuter: "#17191d"
    readonly property color timelineDividerHairline: "#36373c"
    readonly property color clipNormal: "#2E6BFF"
    readonly property color clipBg: "#0A0A0A"
    readonly property color clipBadgeBg: "#80000000"
    readonly property color clipBadgeText: "#FFFFFFFF"
    readonly property color clipDurationLabelColor: "#B3FFFFFF"
    readonly property color trackBgmFill: "#393173"
    readonly property color trackBgmBorder: "#9B8AFF"
    readonly property color trackBgmTitle: "#B698FF"
    readonly property color trackBgmDuration: "#9D83E3"
    readonly property color trackBgmDot: "#9B8AFF"
    readonly property color trackBgmMenu: "#634FDF"
    readonly property color trackBgmBeat: "#C875FF"
    readonly property color trackBgmPictogram: "#6348BD"
    readonly property color trackSoundFxFill: "#452962"
    readonly property color trackSoundFxBorder: "#EE6DFF"
    readonly property color trackSoundFxTitle: "#EC5DFF"
    readonly property color trackSoundFxDuration: "#B94DD0"
    readonly property color trackSoundFxDot: "#EE6DFF"
    readonly property color trackSoundFxMenu: "#8F3EAA"
    readonly property color trackSoundFxBeat: "#C875FF"
    readonly property color trackSoundFxPictogram: "#7E32A9"
    readonly property color trackTitleFill: "#0A4A4D"
    readonly property color trackTitleBorder: "#00FDFF"
    readonly property color trackTitleTitle: "#00FDFF"
    readonly property color trackTitleDuration: "#04B5B7"
    readonly property color trackTitleDot: "#0ABCBF"
    readonly property color trackTitleMenu: "#127A7B"
    readonly property color trackAutoCaptionFill: "#815F03"
    readonly property color trackAutoCaptionBorder: "#FFC455"
    readonly property color trackAutoCaptionTitle: "#FFC455"
    readonly property color trackAutoCaptionDuration: "#B78C3D"
    readonly property color trackAutoCaptionDot: "#FFC455"
    readonly property color trackAutoCaptionMenu: "#BF8E33"
    readonly property color trackAutoCaptionTranslatedFill: "#7D570B"
    readonly property color trackAutoCaptionTranslatedBorder: "#FFB963"
    readonly property color trackAutoCaptionTranslatedTitle: "#FFB963"
    readonly property color trackAutoCaptionTranslatedDuration: "#BD833D"
    readonly property color trackAutoCaptionTranslatedDot: "#FFB963"
    readonly property color trackAutoCaptionTranslatedMenu: "#C88C32"
    readonly property color trackPipFill: "#063E88"
    readonly property color trackPipBorder: "#22A3FF"
    readonly property color trackPipTitle: "#22A3FF"
    readonly property color trackPipDuration: "#22A3FF"
    readonly property color trackPipDot: "#5CB3FF"
    readonly property color trackPipMenu: "#0F58BA"
    readonly property color trackVoiceFill: "#54272B"
    readonly property color trackVoiceBorder: "#FF5C5C"
    readonly property color trackVoiceTitle: "#FF6464"
    readonly property color trackVoiceDuration: "#DC5758"
    readonly property color trackVoiceDot: "#FF5C5C"
    readonly property color trackVoiceMenu: "#D14949"
    readonly property color trackVoicePictogram: "#953838"
    readonly property color trackTextBg: trackTitleFill
    readonly property color trackTextTitle: trackTitleTitle
    readonly property color trackSubtitleAutoCaptionBg: trackAutoCaptionFill
    readonly property color trackSubtitleAutoCaptionBorder: trackAutoCaptionBorder
    readonly property color trackPipBgFilled: trackPipFill
    readonly property string iconBase: "qrc:/qt/qml/KX/resources/components/"
    readonly property int radiusSm: 4
    readonly property int radiusMd: 8
    readonly property int clipMinWidth: 16
    readonly property int clipThumbWidth: 40
    readonly property int clipFrameWidth: clipThumbWidth + 1
    readonly property int trackHeaderColumnWidth: 62
    readonly property int trackRowGap: 6
    readonly property int trackLaneGap: 2
    readonly property int trackRowThin: 20
    readonly property int trackRowMain: 40
    readonly property int trackLaneExpandedStep: trackRowThin + trackLaneGap
    readonly property int foldedSubLaneMaxVisible: 3
    readonly property real stickerIconInset: 8
    readonly property int sliceHandleOverhang: 24
    readonly property int sliceMainHandleIconSize: 16
    readonly property int sliceSideTrimHitHalfWidth: 7
    readonly property int clipCardSize: 40
    readonly property int clipCardGap: 1
    readonly property int clipCardPitch: clipCardSize + clipCardGap
    readonly property int clipBodySeamPx: 1
    readonly property int transportBarHeight: 48
    readonly property int clipActionBarHeight: 44
    readonly property int rulerHeight: 20
    readonly property int timelineSmoothMs: 0
    readonly property bool timelineExtrapolateScroll: true
    readonly property int timelineExtrapolateMaxLeadMs: 48
    readonly property int timelineSeekSnapWindowMs: 64
    readonly property int timelineClickSeekSmoothMs: 300
    readonly property int timelineClickSeekGateGraceMs: 40
    readonly property color importPreviewOverlayBg: "#66000000"
    readonly property color importPreviewLoadingBg: "#27292C"
    readonly property color fontRowHoverBg: "#4E5057"
    readonly property color fontSectionDivider: "#30343C"
    readonly property color fontImportButtonBg: "#282B2F"
    readonly property color fontSearchBg: "#232326"
    readonly property color fontSearchBorder: "#36373C"
    readonly property color fontSearchPlaceholder: "#73FFFFFF"
    readonly property color fontIconMuted: "#BABBBF"
    readonly property color fontDialogBg: "#26292F"
    readonly property color fontDialogTitleBg: "#232326"
    readonly property color fontDialogDivider: "#36373C"
    readonly property color fontDialogBodyBg: "#17191D"
    readonly property color fontDialogRowHoverBg: "#232326"
    readonly property color fontDialogSubtleText: "#858A95"
    readonly property color contextMenuBg: "#2A2B2F"
    readonly property color contextMenuBorder: "#393A3F"
    readonly property color contextMenuHoverBg: "#14FFFFFF"
    readonly property color destructiveText: "#E5433B"
    readonly property color trackCardChipBg: "#34383D"
    readonly property color trackCardChipHoverBg: "#3D3F45"
    readonly property color popupShadow: "#2E000000"
    readonly property color transitionTileBg: "#2A2A2C"
    readonly property color transitionTileBorder: "#3A3A3C"
    readonly property color transitionDotInactive: "#5A5A5C"

    // ---- Layout functions (pure) ----

    // The label without the key hint that follows its first " (".
    function stripKeyHint(text) {
        const s = String(text === undefined || text === null ? "" : text)
        const i = s.indexOf(" (")
        return i < 0 ? s : s.substring(0, i)
    }

    // Icon of a tool panel's bottom action bar glyph, or "" when the caller draws the glyph itself.
    function panelGlyphSource(glyph) {
        const names = { "x": "cancel", "play": "play", "pause": "pause", "check": "apply" }
        if (typeof glyph !== "string" || !Object.prototype.hasOwnProperty.call(names, glyph))
            return ""
        return iconBase + "editor/panelbar/" + names[glyph] + ".svg"
    }

    // Lane geometry inside a folded multi-lane row of trackRowThin pixels; lane 0 at the bottom.
    function foldedSubLaneY(subLaneIndex, laneCount) {
        if (!(laneCount > 1))
            return 0
        if (laneCount === 2)
            return subLaneIndex === 0 ? 11 : 0
        if (subLaneIndex === 0) return 13
        if (subLaneIndex === 1) return 5
        if (subLaneIndex === 2) return 0
        return -100
    }

    function foldedSubLaneHeight(subLaneIndex, laneCount) {
        if (!(laneCount > 1))
            return trackRowThin
        if (laneCount === 2)
            return 9
        if (subLaneIndex === 0) return 7
        if (subLaneIndex === 1) return 6
        if (subLaneIndex === 2) return 3
        return 0
    }

    // Side of the icon box of mosaic, magnifier and element slices on an overlay row.
    function stickerIconSize(rowHeight) {
        const h = Number(rowHeight)
        let size = 0
        if (h >= trackRowThin)
            size = Math.max(12, Math.round(h * 0.4))
        else
            size = Math.min(20, h - 4)
        const result = Math.max(4, size)
        return isFinite(result) ? result : 4
    }

    // Pixels of vertical drag per lane; the drop indicator and the lane resolution use the same step.
    function draggingPxPerLane(expandedDisplay, laneCount, rowH) {
        if (expandedDisplay)
            return (rowH === undefined ? trackRowThin : rowH) + trackLaneGap
        const n = Math.max(1, Number(laneCount) || 0)
        return trackRowThin / n
    }

    // Keeps a dragged slice between one new lane below lane 0 and half a lane above maxLane.
    function clampTimelineSliceDragDy(currentSubLane, pxPerLane, maxLane, dy, allowNewLane) {
        if (!(pxPerLane > 0))
            return dy
        if (allowNewLane === false)
            return 0
        const cont = currentSubLane - dy / pxPerLane
        const clamped = Math.min(Math.max(cont, -1), maxLane + 0.5)
        return (currentSubLane - clamped) * pxPerLane
    }

    // Keeps a dragged slice inside its track row (left edge always, right edge when clampRight).
    function clampTimelineSliceDragDx(trackRow, baseX, sliceVisualWidth, dx, clampRight) {
        const boundRight = clampRight === undefined ? true : clampRight
        if (!trackRow)
            return dx
        const tw = trackRow.width
        if (!(sliceVisualWidth > 0) || !(tw > 0))
            return dx
        const left = baseX + dx
        if (boundRight) {
            const maxLeft = Math.max(0, tw - sliceVisualWidth)
            return Math.min(Math.max(left, 0), maxLeft) - baseX
        }
        return Math.max(left, 0) - baseX
    }

    // round(v × ratio) / ratio with a non-positive ratio read as 1.0 (whole device pixels).
    function snapToPixels(v, ratio) {
        const d = ratio > 0 ? ratio : 1.0
        return Math.round(v * d) / d
    }
}
