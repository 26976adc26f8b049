import QtQuick

// The preview poster of a title template or a Default Text preset: a still decoded at its physical
// on-screen size (on a box of whole physical pixels when its aspect is known), or an animated WebP
// or GIF that plays at once and loops for ever. No background, border or input of its own.
Item {
    id: poster

    required property string previewUrl
    property bool pixelSizedAnimation: false
    property real aspect: 0

    readonly property real _dpr: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1.0
    readonly property bool animated: previewUrl.endsWith(".webp") || previewUrl.endsWith(".gif")
    readonly property real _fitH: aspect > 0 ? Math.min(height, width / aspect) : 0
    readonly property int _drawHPx: Math.max(1, Math.round(_fitH * _dpr))
    readonly property int _drawWPx: Math.max(1, Math.min(Math.floor(width * _dpr), Math.round(_drawHPx * aspect)))

    Image {
        id: still
        objectName: "still"

        readonly property bool sized: poster.aspect > 0
        property int decodeW: 0
        property int decodeH: 0
        // How many decode sizes were committed (read by tests and the resize benchmark).
        property int commits: 0

        function commitDecodeSize() {
            decodeW = Math.round(width * poster._dpr);
            decodeH = Math.round(height * poster._dpr);
            ++commits;
        }
        function scheduleDecodeSize() {
            if (decodeW <= 1 || decodeH <= 1)
                commitDecodeSize();
            else
                decodeSettle.restart();
        }

        x: sized ? Math.round((poster.width * poster._dpr - poster._drawWPx) / 2) / poster._dpr : 0
        y: sized ? Math.round((poster.height * poster._dpr - poster._drawHPx) / 2) / poster._dpr : 0
        width: sized ? poster._drawWPx / poster._dpr : poster.width
        height: sized ? poster._drawHPx / poster._dpr : poster.height
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        sourceSize: Qt.size(decodeW, decodeH)
        source: poster.animated || decodeW <= 1 ? "" : poster.previewUrl
        visible: !poster.animated

        onWidthChanged: scheduleDecodeSize()
        onHeightChanged: scheduleDecodeSize()
        Component.onCompleted: commitDecodeSize()

        Timer {
            id: decodeSettle
            objectName: "decodeSettle"
            interval: 150
            repeat: false
            onTriggered: still.commitDecodeSize()
        }
    }

    on_DprChanged: still.scheduleDecodeSize()

    AnimatedImage {
        id: motion
        objectName: "motion"
        anchors.fill: parent
        source: poster.animated ? poster.previewUrl : ""
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        cache: false
        smooth: true
        mipmap: !poster.pixelSizedAnimation
        playing: true
        visible: poster.animated
        // The decode size asked for: the physical size with pixelSizedAnimation, else the natural
        // size. Qt 6.4's animated image decodes at its natural size only (its sourceSize cannot be
        // written), so there the frames are scaled, without mipmaps, when drawn.
        readonly property size decodeSize: poster.pixelSizedAnimation
            ? Qt.size(Math.max(1, Math.round(width * poster._dpr)), Math.max(1, Math.round(height * poster._dpr)))
            : Qt.size(-1, -1)

        // A file that declares a finite loop count restarts for ever; one frame never rewinds.
        onPlayingChanged: {
            if (!playing && poster.animated && status === AnimatedImage.Ready && frameCount > 1) {
                currentFrame = 0;
                playing = true;
            }
        }
    }
}
