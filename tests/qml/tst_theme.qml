import QtQuick
import QtTest
import KX

// The theme's tokens and layout functions, by tables.
TestCase {
    name: "Theme"

    // Every token of the design table: literal values, computed colours, lists, aliases (by target
    // name) and derived sizes.
    function test_tokens_data() {
        return [
            { tag: "bgPrimary", kind: "str", expected: "#131416" },
            { tag: "bgSecondary", kind: "str", expected: "#101113" },
            { tag: "bgPanel", kind: "str", expected: "#1C1E21" },
            { tag: "bgBlack", kind: "str", expected: "#000000" },
            { tag: "borderPrimary", kind: "str", expected: "#232529" },
            { tag: "borderSecondary", kind: "str", expected: "#232326" },
            { tag: "accent", kind: "str", expected: "#006FFF" },
            { tag: "accentHover", kind: "str", expected: "#0060E0" },
            { tag: "itemBg", kind: "str", expected: "#1a1a1d" },
            { tag: "tabSelectedBg", kind: "str", expected: "#36373C" },
            { tag: "btnBg", kind: "str", expected: "#232326" },
            { tag: "sliderTrackBg", kind: "str", expected: "#3E434E" },
            { tag: "textInputBorder", kind: "str", expected: "#127A7B" },
            { tag: "textInputSelection", kind: "str", expected: "#4D09FDFF" },
            { tag: "neutralChipBg", kind: "str", expected: "#36373C" },
            { tag: "neutralChipActiveBg", kind: "str", expected: "#4E5057" },
            { tag: "inputChipBg", kind: "str", expected: "#232326" },
            { tag: "inputChipBorder", kind: "str", expected: "#36373C" },
            { tag: "presetGridChipBg", kind: "str", expected: "#313339" },
            { tag: "presetGridChipSelectedBorder", kind: "str", expected: "#FFCC01" },
            { tag: "homeSidebarBg", kind: "str", expected: "#17191D" },
            { tag: "homeAccentBlue", kind: "str", expected: "#00B4FF" },
            { tag: "homeTextSubtle", kind: "str", expected: "#858A95" },
            { tag: "homeCardBg", kind: "str", expected: "#05ffffff" },
            { tag: "homeCardBorder", kind: "str", expected: "#0dffffff" },
            { tag: "homeTabActiveBg", kind: "str", expected: "#1affffff" },
            { tag: "homeCardHoverShade", kind: "str", expected: "#14000000" },
            { tag: "homeNewProjectGradientColors", kind: "list", expected: ["#a5daf9", "#7dc3fb", "#55acfc", "#6272ed", "#646aeb", "#7971ea", "#8a83eb", "#9f99ec", "#c5c2ee", "#ecebf0"] },
            { tag: "homeNewProjectGradientStops", kind: "list", expected: [0.0, 0.10817, 0.21635, 0.62907, 0.72245, 0.82684, 0.88769, 0.94471, 0.97235, 1.0] },
            { tag: "homePopupBg", kind: "str", expected: "#2c2e34" },
            { tag: "homeAvatarBg", kind: "str", expected: "#3a4a5e" },
            { tag: "homeAvatarDefaultBg", kind: "str", expected: "#1c1e22" },
            { tag: "settingsControlBg", kind: "str", expected: "#14ffffff" },
            { tag: "settingsValueChipBg", kind: "str", expected: "#2E3034" },
            { tag: "settingsSwitchOff", kind: "str", expected: "#3a3c41" },
            { tag: "settingsPanelPaddingLeft", kind: "num", expected: 32 },
            { tag: "settingsPanelPaddingRight", kind: "num", expected: 39 },
            { tag: "settingsPanelPaddingTop", kind: "num", expected: 30 },
            { tag: "textPrimary", kind: "str", expected: "white" },
            { tag: "textSecondary", kind: "str", expected: "#b3ffffff" },
            { tag: "textTertiary", kind: "str", expected: "#80ffffff" },
            { tag: "textQuaternary", kind: "str", expected: "#73ffffff" },
            { tag: "textDim", kind: "str", expected: "#4dffffff" },
            { tag: "textSubtle", kind: "str", expected: "#33ffffff" },
            { tag: "textOverlayBg", kind: "str", expected: "#26ffffff" },
            { tag: "toastPillBg", kind: "str", expected: "#bf30343c" },
            { tag: "textOverlayHoverBg", kind: "str", expected: "#40ffffff" },
            { tag: "separator", kind: "str", expected: "#12ffffff" },
            { tag: "danger", kind: "str", expected: "#FF5C5C" },
            { tag: "dropDestNormalBg", kind: "expr", expected: Qt.rgba(0, 0, 0, 0.4) },
            { tag: "dropDestActiveBg", kind: "expr", expected: Qt.rgba(0x31 / 255, 0x97 / 255, 0xFF / 255, 0.4) },
            { tag: "dropDestDisabledBg", kind: "expr", expected: Qt.rgba(1, 0, 0, 0.4) },
            { tag: "cutoutTaskPopoverBg", kind: "str", expected: "#26292F" },
            { tag: "dialogPopupBg", kind: "str", expected: "#26292F" },
            { tag: "captionSyncBarBg", kind: "str", expected: "#26292F" },
            { tag: "captionTemplateSectionBg", kind: "str", expected: "#313339" },
            { tag: "captionEditBoxBg", kind: "str", expected: "#232326" },
            { tag: "captionEditBoxBorder", kind: "str", expected: "#36373C" },
            { tag: "captionSearchMatchBg", kind: "str", expected: "#DFBE16" },
            { tag: "captionSearchCurrentBg", kind: "str", expected: "#E79813" },
            { tag: "captionSearchMatchText", kind: "str", expected: "#000000" },
            { tag: "dialogScrim", kind: "str", expected: "#80000000" },
            { tag: "buttonNeutralBg", kind: "str", expected: "#353639" },
            { tag: "creditBlockBg", kind: "str", expected: "#30343C" },
            { tag: "aiFrameSlotBg", kind: "str", expected: "#46484F" },
            { tag: "creditTextOther", kind: "str", expected: "#858A95" },
            { tag: "aiCutoutProgressTrack", kind: "str", expected: "#202226" },
            { tag: "aiCutoutProgressStart", kind: "str", expected: "#00C6E8" },
            { tag: "aiCutoutProgressEnd", kind: "str", expected: "#008CFF" },
            { tag: "cutoutStopButtonBorder", kind: "str", expected: "#30343C" },
            { tag: "shortcutsContentCardBg", kind: "str", expected: "#141415" },
            { tag: "shortcutsTabActiveBg", kind: "str", expected: "#34383D" },
            { tag: "previewChromeOverhang", kind: "num", expected: 4 },
            { tag: "previewTopInset", kind: "num", expected: 8 },
            { tag: "previewSideInset", kind: "num", expected: 8 },
            { tag: "titleBarHeight", kind: "num", expected: 36 },
            { tag: "controlBarHeight", kind: "num", expected: 36 },
            { tag: "keyframeCurveAccent", kind: "str", expected: "#FFCC01" },
            { tag: "keyframeTileBg", kind: "str", expected: "#2A2A2C" },
            { tag: "keyframeTileBgSelected", kind: "str", expected: "#6A5F35" },
            { tag: "keyframeTileBorder", kind: "str", expected: "#3A3A3C" },
            { tag: "keyframeKnobPressed", kind: "str", expected: "#47484B" },
            { tag: "keyframeBubbleText", kind: "str", expected: "#1C1E21" },
            { tag: "keyframeGridLine", kind: "str", expected: "#2EFFFFFF" },
            { tag: "timelineTrackBg", kind: "str", expected: "#1E2128" },
            { tag: "timelineClipSelected", kind: "str", expected: "#FFCC01" },
            { tag: "timelineClipSelectedPhoto", kind: "alias", expected: "trackPipBorder" },
            { tag: "timelineClipSelectedPip", kind: "alias", expected: "timelineClipSelectedPhoto" },
            { tag: "timelineClipSelectedMusic", kind: "alias", expected: "trackBgmBorder" },
            { tag: "timelineClipSelectedText", kind: "alias", expected: "trackTitleBorder" },
            { tag: "timelinePlayhead", kind: "str", expected: "#FFFFFF" },
            { tag: "timelineRulerText", kind: "str", expected: "#8FFFFFFF" },
            { tag: "timelineRulerTick", kind: "str", expected: "#4DFFFFFF" },
            { tag: "timelineClipPlaceholder", kind: "str", expected: "#2A2D35" },
            { tag: "timelineHintText", kind: "str", expected: "#535965" },
            { tag: "timelineHintBandBg", kind: "str", expected: "#24272C" },
            { tag: "timelineWaveformIdle", kind: "str", expected: "#5D626F" },
            { tag: "timelineWaveformSelectedBar", kind: "str", expected: "#997D0D" },
            { tag: "timelineWaveformSelectedBg", kind: "str", expected: "#332E19" },
            { tag: "timelineClipSelOuter", kind: "str", expected: "#17191d" },
            { tag: "timelineDividerHairline", kind: "str", expected: "#36373c" },
            { tag: "clipNormal", kind: "str", expected: "#2E6BFF" },
            { tag: "clipBg", kind: "str", expected: "#0A0A0A" },
            { tag: "clipBadgeBg", kind: "str", expected: "#80000000" },
            { tag: "clipBadgeText", kind: "str", expected: "#FFFFFFFF" },
            { tag: "clipDurationLabelColor", kind: "str", expected: "#B3FFFFFF" },
            { tag: "trackBgmFill", kind: "str", expected: "#393173" },
            { tag: "trackBgmBorder", kind: "str", expected: "#9B8AFF" },
            { tag: "trackBgmTitle", kind: "str", expected: "#B698FF" },
            { tag: "trackBgmDuration", kind: "str", expected: "#9D83E3" },
            { tag: "trackBgmDot", kind: "str", expected: "#9B8AFF" },
            { tag: "trackBgmMenu", kind: "str", expected: "#634FDF" },
            { tag: "trackBgmBeat", kind: "str", expected: "#C875FF" },
            { tag: "trackBgmPictogram", kind: "str", expected: "#6348BD" },
            { tag: "trackSoundFxFill", kind: "str", expected: "#452962" },
            { tag: "trackSoundFxBorder", kind: "str", expected: "#EE6DFF" },
            { tag: "trackSoundFxTitle", kind: "str", expected: "#EC5DFF" },
            { tag: "trackSoundFxDuration", kind: "str", expected: "#B94DD0" },
            { tag: "trackSoundFxDot", kind: "str", expected: "#EE6DFF" },
            { tag: "trackSoundFxMenu", kind: "str", expected: "#8F3EAA" },
            { tag: "trackSoundFxBeat", kind: "str", expected: "#C875FF" },
            { tag: "trackSoundFxPictogram", kind: "str", expected: "#7E32A9" },
            { tag: "trackTitleFill", kind: "str", expected: "#0A4A4D" },
            { tag: "trackTitleBorder", kind: "str", expected: "#00FDFF" },
            { tag: "trackTitleTitle", kind: "str", expected: "#00FDFF" },
            { tag: "trackTitleDuration", kind: "str", expected: "#04B5B7" },
            { tag: "trackTitleDot", kind: "str", expected: "#0ABCBF" },
            { tag: "trackTitleMenu", kind: "str", expected: "#127A7B" },
            { tag: "trackAutoCaptionFill", kind: "str", expected: "#815F03" },
            { tag: "trackAutoCaptionBorder", kind: "str", expected: "#FFC455" },
            { tag: "trackAutoCaptionTitle", kind: "str", expected: "#FFC455" },
            { tag: "trackAutoCaptionDuration", kind: "str", expected: "#B78C3D" },
            { tag: "trackAutoCaptionDot", kind: "str", expected: "#FFC455" },
            { tag: "trackAutoCaptionMenu", kind: "str", expected: "#BF8E33" },
            { tag: "trackAutoCaptionTranslatedFill", kind: "str", expected: "#7D570B" },
            { tag: "trackAutoCaptionTranslatedBorder", kind: "str", expected: "#FFB963" },
            { tag: "trackAutoCaptionTranslatedTitle", kind: "str", expected: "#FFB963" },
            { tag: "trackAutoCaptionTranslatedDuration", kind: "str", expected: "#BD833D" },
            { tag: "trackAutoCaptionTranslatedDot", kind: "str", expected: "#FFB963" },
            { tag: "trackAutoCaptionTranslatedMenu", kind: "str", expected: "#C88C32" },
            { tag: "trackPipFill", kind: "str", expected: "#063E88" },
            { tag: "trackPipBorder", kind: "str", expected: "#22A3FF" },
            { tag: "trackPipTitle", kind: "str", expected: "#22A3FF" },
            { tag: "trackPipDuration", kind: "str", expected: "#22A3FF" },
            { tag: "trackPipDot", kind: "str", expected: "#5CB3FF" },
            { tag: "trackPipMenu", kind: "str", expected: "#0F58BA" },
            { tag: "trackVoiceFill", kind: "str", expected: "#54272B" },
            { tag: "trackVoiceBorder", kind: "str", expected: "#FF5C5C" },
            { tag: "trackVoiceTitle", kind: "str", expected: "#FF6464" },
            { tag: "trackVoiceDuration", kind: "str", expected: "#DC5758" },
            { tag: "trackVoiceDot", kind: "str", expected: "#FF5C5C" },
            { tag: "trackVoiceMenu", kind: "str", expected: "#D14949" },
            { tag: "trackVoicePictogram", kind: "str", expected: "#953838" },
            { tag: "trackTextBg", kind: "alias", expected: "trackTitleFill" },
            { tag: "trackTextTitle", kind: "alias", expected: "trackTitleTitle" },
            { tag: "trackSubtitleAutoCaptionBg", kind: "alias", expected: "trackAutoCaptionFill" },
            { tag: "trackSubtitleAutoCaptionBorder", kind: "alias", expected: "trackAutoCaptionBorder" },
            { tag: "trackPipBgFilled", kind: "alias", expected: "trackPipFill" },
            { tag: "fontSmall", kind: "num", expected: 11 },
            { tag: "fontRulerLabel", kind: "num", expected: 12 },
            { tag: "fontBody", kind: "num", expected: 13 },
            { tag: "fontTitle", kind: "num", expected: 16 },
            { tag: "iconBase", kind: "str", expected: "qrc:/qt/qml/KX/resources/components/" },
            { tag: "radiusSm", kind: "num", expected: 4 },
            { tag: "radiusMd", kind: "num", expected: 8 },
            { tag: "clipMinWidth", kind: "num", expected: 16 },
            { tag: "clipThumbWidth", kind: "num", expected: 40 },
            { tag: "clipFrameWidth", kind: "num", expected: 41 },
            { tag: "trackHeaderColumnWidth", kind: "num", expected: 62 },
            { tag: "trackRowGap", kind: "num", expected: 6 },
            { tag: "trackLaneGap", kind: "num", expected: 2 },
            { tag: "trackRowThin", kind: "num", expected: 20 },
            { tag: "trackRowMain", kind: "num", expected: 40 },
            { tag: "trackLaneExpandedStep", kind: "num", expected: 22 },
            { tag: "foldedSubLaneMaxVisible", kind: "num", expected: 3 },
            { tag: "stickerIconInset", kind: "num", expected: 8 },
            { tag: "sliceHandleOverhang", kind: "num", expected: 24 },
            { tag: "sliceMainHandleIconSize", kind: "num", expected: 16 },
            { tag: "sliceSideTrimHitHalfWidth", kind: "num", expected: 7 },
            { tag: "clipCardSize", kind: "num", expected: 40 },
            { tag: "clipCardGap", kind: "num", expected: 1 },
            { tag: "clipCardPitch", kind: "num", expected: 41 },
            { tag: "clipBodySeamPx", kind: "num", expected: 1 },
            { tag: "transportBarHeight", kind: "num", expected: 48 },
            { tag: "clipActionBarHeight", kind: "num", expected: 44 },
            { tag: "rulerHeight", kind: "num", expected: 20 },
            { tag: "timelineSmoothMs", kind: "num", expected: 0 },
            { tag: "timelineExtrapolateScroll", kind: "num", expected: true },
            { tag: "timelineExtrapolateMaxLeadMs", kind: "num", expected: 48 },
            { tag: "timelineSeekSnapWindowMs", kind: "num", expected: 64 },
            { tag: "timelineClickSeekSmoothMs", kind: "num", expected: 300 },
            { tag: "timelineClickSeekGateGraceMs", kind: "num", expected: 40 },
            { tag: "importPreviewOverlayBg", kind: "str", expected: "#66000000" },
            { tag: "importPreviewLoadingBg", kind: "str", expected: "#27292C" },
            { tag: "fontRowHoverBg", kind: "str", expected: "#4E5057" },
            { tag: "fontSectionDivider", kind: "str", expected: "#30343C" },
            { tag: "fontImportButtonBg", kind: "str", expected: "#282B2F" },
            { tag: "fontSearchBg", kind: "str", expected: "#232326" },
            { tag: "fontSearchBorder", kind: "str", expected: "#36373C" },
            { tag: "fontSearchPlaceholder", kind: "str", expected: "#73FFFFFF" },
            { tag: "fontIconMuted", kind: "str", expected: "#BABBBF" },
            { tag: "fontDialogBg", kind: "str", expected: "#26292F" },
            { tag: "fontDialogTitleBg", kind: "str", expected: "#232326" },
            { tag: "fontDialogDivider", kind: "str", expected: "#36373C" },
            { tag: "fontDialogBodyBg", kind: "str", expected: "#17191D" },
            { tag: "fontDialogRowHoverBg", kind: "str", expected: "#232326" },
            { tag: "fontDialogSubtleText", kind: "str", expected: "#858A95" },
            { tag: "contextMenuBg", kind: "str", expected: "#2A2B2F" },
            { tag: "contextMenuBorder", kind: "str", expected: "#393A3F" },
            { tag: "contextMenuHoverBg", kind: "str", expected: "#14FFFFFF" },
            { tag: "destructiveText", kind: "str", expected: "#E5433B" },
            { tag: "trackCardChipBg", kind: "str", expected: "#34383D" },
            { tag: "trackCardChipHoverBg", kind: "str", expected: "#3D3F45" },
            { tag: "popupShadow", kind: "str", expected: "#2E000000" },
            { tag: "transitionTileBg", kind: "str", expected: "#2A2A2C" },
            { tag: "transitionTileBorder", kind: "str", expected: "#3A3A3C" },
            { tag: "transitionDotInactive", kind: "str", expected: "#5A5A5C" },
        ]
    }

    function test_tokens(data) {
        verify(Theme[data.tag] !== undefined, "missing token " + data.tag)
        const value = Theme[data.tag]
        if (data.kind === "alias") {
            verify(Theme[data.expected] !== undefined, "missing alias target " + data.expected)
            verify(Qt.colorEqual(value, Theme[data.expected]), data.tag + " differs from " + data.expected)
        } else if (data.kind === "list") {
            compare(value.length, data.expected.length)
            for (let i = 0; i < value.length; ++i) {
                if (typeof data.expected[i] === "string")
                    verify(Qt.colorEqual(value[i], data.expected[i]), data.tag + "[" + i + "]")
                else
                    fuzzyCompare(value[i], data.expected[i], 1e-9)
            }
        } else if (data.kind === "expr") {
            verify(Qt.colorEqual(value, data.expected), data.tag + " is " + value)
        } else if (typeof data.expected === "string" && data.tag !== "iconBase") {
            verify(Qt.colorEqual(value, data.expected), data.tag + " is " + value + ", not " + data.expected)
        } else {
            compare(value, data.expected)
        }
    }

    function test_worked_values() {
        verify(Qt.colorEqual(Theme.timelineClipSelectedPip, "#22A3FF"))
        compare(Theme.clipFrameWidth, 41)
        compare(Theme.clipCardPitch, 41)
        compare(Theme.trackLaneExpandedStep, 22)
        // Eight-digit literals put alpha first.
        compare(Math.round(Theme.dialogScrim.a * 255), 0x80)
        compare(Theme.dialogScrim.r, 0)
        compare(Math.round(Theme.textInputSelection.a * 255), 0x4D)
        compare(Math.round(Theme.textInputSelection.g * 255), 0xFD)
        compare(Theme.dpr, 1.0)
    }

    function test_fontFamily_data() {
        return [
            { tag: "zh_CN", family: "NotoSansSCSubsetUI" }, { tag: "zh", family: "NotoSansSCSubsetUI" },
            { tag: "zh_TW", family: "NotoSansTCSubsetUI" }, { tag: "ja", family: "NotoSansJPSubsetUI" },
            { tag: "ko", family: "NotoSansKRSubsetUI" }, { tag: "th", family: "NotoSansThaiUI" },
            { tag: "hi", family: "NotoSansDevanagariUI" }, { tag: "de", family: "NotoSansUI" },
            { tag: "en", family: "NotoSansUI" }, { tag: "es", family: "NotoSansUI" },
            { tag: "fr", family: "NotoSansUI" }, { tag: "id", family: "NotoSansUI" },
            { tag: "it", family: "NotoSansUI" }, { tag: "pl", family: "NotoSansUI" },
            { tag: "pt", family: "NotoSansUI" }, { tag: "ru", family: "NotoSansUI" },
            { tag: "tr", family: "NotoSansUI" }, { tag: "uk", family: "NotoSansUI" },
            { tag: "vi", family: "NotoSansUI" }, { tag: "empty", code: "", family: "NotoSansUI" },
            { tag: "unknown", code: "xx_YY", family: "NotoSansUI" }
        ]
    }

    function test_fontFamily(data) {
        const code = data.code !== undefined ? data.code : data.tag
        compare(i18n.fontFamilyForLanguage(code), data.family)
    }

    function test_fontFamily_follows_language_and_renders() {
        compare(Theme.fontFamily, i18n.fontFamilyForLanguage(i18n.language))
        // The UI family is mapped onto an installed face: text set in it has real glyphs.
        const text = createTemporaryQmlObject(
            'import QtQuick; import KX; Text { text: "Imported Media"; font.family: Theme.fontFamily; font.pixelSize: 14 }',
            this)
        verify(text.implicitWidth > 40, "no glyph width: " + text.implicitWidth)
    }

    function test_stripKeyHint_data() {
        return [
            { tag: "shortcut", text: "Duplicate (Ctrl+D)", expected: "Duplicate" },
            { tag: "symbol", text: "Keyframe (=)", expected: "Keyframe" },
            { tag: "none", text: "Delete", expected: "Delete" },
            { tag: "leading", text: " (Ctrl+B)", expected: "" },
            { tag: "first only", text: "Split (Ctrl+B) (again)", expected: "Split" },
            { tag: "no space", text: "Split(Ctrl+B)", expected: "Split(Ctrl+B)" },
            { tag: "empty", text: "", expected: "" }
        ]
    }

    function test_stripKeyHint(data) {
        compare(Theme.stripKeyHint(data.text), data.expected)
    }

    function test_panelGlyphSource_data() {
        return [
            { tag: "check", glyph: "check", expected: Theme.iconBase + "editor/panelbar/apply.svg" },
            { tag: "x", glyph: "x", expected: Theme.iconBase + "editor/panelbar/cancel.svg" },
            { tag: "play", glyph: "play", expected: Theme.iconBase + "editor/panelbar/play.svg" },
            { tag: "pause", glyph: "pause", expected: Theme.iconBase + "editor/panelbar/pause.svg" },
            { tag: "reset", glyph: "reset", expected: "" },
            { tag: "chevron", glyph: "chevron", expected: "" },
            { tag: "inherited name", glyph: "toString", expected: "" },
            { tag: "undefined", glyph: undefined, expected: "" }
        ]
    }

    function test_panelGlyphSource(data) {
        compare(Theme.panelGlyphSource(data.glyph), data.expected)
    }

    // [laneCount, lane, y, height]
    function test_foldedSubLanes_data() {
        return [
            { tag: "0 lanes", count: 0, lane: 0, y: 0, h: 20 },
            { tag: "0 lanes lane 5", count: 0, lane: 5, y: 0, h: 20 },
            { tag: "1 lane", count: 1, lane: 0, y: 0, h: 20 },
            { tag: "negative count", count: -3, lane: 1, y: 0, h: 20 },
            { tag: "2 lanes lane 0", count: 2, lane: 0, y: 11, h: 9 },
            { tag: "2 lanes lane 1", count: 2, lane: 1, y: 0, h: 9 },
            { tag: "2 lanes lane 7", count: 2, lane: 7, y: 0, h: 9 },
            { tag: "3 lanes lane 0", count: 3, lane: 0, y: 13, h: 7 },
            { tag: "3 lanes lane 1", count: 3, lane: 1, y: 5, h: 6 },
            { tag: "3 lanes lane 2", count: 3, lane: 2, y: 0, h: 3 },
            { tag: "3 lanes lane 3", count: 3, lane: 3, y: -100, h: 0 },
            { tag: "9 lanes lane -1", count: 9, lane: -1, y: -100, h: 0 },
            { tag: "string count", count: "2", lane: 1, y: 5, h: 6 },
            { tag: "string lane", count: 3, lane: "0", y: -100, h: 0 }
        ]
    }

    function test_foldedSubLanes(data) {
        compare(Theme.foldedSubLaneY(data.lane, data.count), data.y)
        compare(Theme.foldedSubLaneHeight(data.lane, data.count), data.h)
    }

    function test_foldedLanesFillTheRow() {
        for (let count = 2; count <= 3; ++count) {
            let total = (count - 1) * Theme.trackLaneGap
            for (let lane = 0; lane < count; ++lane)
                total += Theme.foldedSubLaneHeight(lane, count)
            compare(total, Theme.trackRowThin, "lane count " + count)
        }
    }

    function test_stickerIconSize_data() {
        return [
            { tag: "40", h: 40, size: 16 }, { tag: "32", h: 32, size: 13 }, { tag: "20", h: 20, size: 12 },
            { tag: "9", h: 9, size: 5 }, { tag: "7", h: 7, size: 4 }, { tag: "6", h: 6, size: 4 },
            { tag: "3", h: 3, size: 4 }, { tag: "0", h: 0, size: 4 }, { tag: "-50", h: -50, size: 4 },
            { tag: "huge", h: 1000, size: 400 }, { tag: "half up", h: 21.25, size: 12 },
            { tag: "NaN", h: NaN, size: 4 }
        ]
    }

    function test_stickerIconSize(data) {
        compare(Theme.stickerIconSize(data.h), data.size)
    }

    function test_draggingPxPerLane_data() {
        return [
            { tag: "expanded default", expanded: true, count: 3, rowH: undefined, step: 22 },
            { tag: "expanded tall", expanded: true, count: 3, rowH: 30, step: 32 },
            { tag: "folded 1", expanded: false, count: 1, rowH: 40, step: 20 },
            { tag: "folded 2", expanded: false, count: 2, rowH: 40, step: 10 },
            { tag: "folded 3", expanded: false, count: 3, rowH: 40, step: 20 / 3 },
            { tag: "folded 0", expanded: false, count: 0, rowH: 40, step: 20 },
            { tag: "folded -4", expanded: false, count: -4, rowH: 40, step: 20 }
        ]
    }

    function test_draggingPxPerLane(data) {
        fuzzyCompare(Theme.draggingPxPerLane(data.expanded, data.count, data.rowH), data.step, 1e-9)
    }

    function test_clampDy_data() {
        return [
            { tag: "one new lane below", lane: 0, step: 22, max: 2, dy: 50, allow: true, out: 22 },
            { tag: "half a lane above top", lane: 0, step: 22, max: 2, dy: -100, allow: true, out: -55 },
            { tag: "inside", lane: 0, step: 22, max: 2, dy: -30, allow: true, out: -30 },
            { tag: "not allowed", lane: 0, step: 22, max: 2, dy: -30, allow: false, out: 0 },
            { tag: "omitted allow", lane: 1, step: 22, max: 2, dy: 10, allow: undefined, out: 10 },
            { tag: "zero step", lane: 0, step: 0, max: 2, dy: 77, allow: true, out: 77 },
            { tag: "negative step", lane: 0, step: -5, max: 2, dy: -77, allow: false, out: -77 },
            { tag: "from lane 2 down", lane: 2, step: 10, max: 2, dy: 100, allow: true, out: 30 }
        ]
    }

    function test_clampDy(data) {
        fuzzyCompare(Theme.clampTimelineSliceDragDy(data.lane, data.step, data.max, data.dy, data.allow), data.out, 1e-9)
    }

    Item { id: row1000; width: 1000 }
    Item { id: rowEmpty; width: 0 }

    function test_clampDx_data() {
        return [
            { tag: "left edge", row: row1000, base: 100, w: 200, dx: -150, right: undefined, out: -100 },
            { tag: "right bounded", row: row1000, base: 100, w: 200, dx: 800, right: true, out: 700 },
            { tag: "right free", row: row1000, base: 100, w: 200, dx: 800, right: false, out: 800 },
            { tag: "right free left edge", row: row1000, base: 100, w: 200, dx: -500, right: false, out: -100 },
            { tag: "wider than row", row: row1000, base: 50, w: 1500, dx: 30, right: true, out: -50 },
            { tag: "no row", row: null, base: 100, w: 200, dx: -999, right: true, out: -999 },
            { tag: "empty row", row: rowEmpty, base: 100, w: 200, dx: -999, right: true, out: -999 },
            { tag: "zero width slice", row: row1000, base: 100, w: 0, dx: -999, right: true, out: -999 }
        ]
    }

    function test_clampDx(data) {
        compare(Theme.clampTimelineSliceDragDx(data.row, data.base, data.w, data.dx, data.right), data.out)
    }

    function test_snapToPixels_data() {
        return [
            { tag: "ratio 1", v: 1, ratio: 1, out: 1 }, { tag: "ratio 2", v: 1, ratio: 2, out: 1 },
            { tag: "ratio 1.25", v: 1, ratio: 1.25, out: 0.8 }, { tag: "ratio 1.5", v: 1, ratio: 1.5, out: 4 / 3 },
            { tag: "ratio 2.5", v: 1, ratio: 2.5, out: 1.2 }, { tag: "radius 1.25", v: 2, ratio: 1.25, out: 2.4 },
            { tag: "ratio 0", v: 2, ratio: 0, out: 2 }, { tag: "ratio negative", v: 2.4, ratio: -1, out: 2 }
        ]
    }

    function test_snapToPixels(data) {
        fuzzyCompare(Theme.snapToPixels(data.v, data.ratio), data.out, 1e-9)
    }

    // Every icon address the shared components and the panel bar name loads from the module's resources.
    function test_icons_data() {
        return [
            { tag: "editor/dialog/close.svg" }, { tag: "editor/dialog/alert.svg" },
            { tag: "editor/transportbar/check.svg" }, { tag: "editor/panelbar/cancel.svg" },
            { tag: "editor/panelbar/apply.svg" }, { tag: "editor/panelbar/play.svg" },
            { tag: "editor/panelbar/pause.svg" },
            { tag: "editor/library/star-01-yellow.svg" }, { tag: "editor/library/import.svg" },
            { tag: "editor/library/favorite-active.svg" }, { tag: "editor/library/favorite-inactive.svg" },
            { tag: "editor/library/default-active.svg" }, { tag: "editor/library/default-inactive.svg" },
            { tag: "editor/library/folder-active.svg" }, { tag: "editor/library/folder-inactive.svg" },
            { tag: "editor/library/sort-ascending.svg" }, { tag: "editor/library/sort-descending.svg" },
            { tag: "editor/library/search.svg" }
        ]
    }

    Component {
        id: iconComponent
        Image { sourceSize: Qt.size(32, 32) }
    }

    function test_icons(data) {
        const image = createTemporaryObject(iconComponent, this, { source: Theme.iconBase + data.tag })
        tryCompare(image, "status", Image.Ready)
        verify(image.implicitWidth > 0)
    }

    function test_missing_icon_is_an_error_not_a_crash() {
        ignoreWarning(new RegExp(".*nothing_here\\.svg.*"))
        const image = createTemporaryObject(iconComponent, this, { source: Theme.iconBase + "editor/nothing_here.svg" })
        tryCompare(image, "status", Image.Error)
    }
}
