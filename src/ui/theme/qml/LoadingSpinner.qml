import QtQuick

// Busy indicator without measurable progress: eight capsules whose brightness pattern steps
// clockwise by 45° per tick. Shown and ticking exactly while `running`.
Item {
    id: spinner
    objectName: "loadingSpinner"

    property bool running: false
    property color color: Theme.textTertiary
    readonly property int lineCount: 8
    property int tickInterval: 100

    property real _angle: 0
    readonly property real _size: Math.min(width, height)
    readonly property real _outerRadius: Math.max(0, (_size - 4) * 0.5)
    readonly property real _innerRadius: _outerRadius * 0.42
    readonly property real _capsuleHeight: _outerRadius - _innerRadius
    readonly property real _capsuleWidth: _capsuleHeight * (_size > 32 ? 0.32 : 0.4)
    readonly property bool _ticking: ticker.running

    implicitWidth: 32
    implicitHeight: 32
    visible: running

    Repeater {
        model: spinner.lineCount

        Item {
            required property int index
            x: spinner.width / 2
            y: spinner.height / 2
            width: 0
            height: 0
            rotation: spinner._angle - index * (360 / spinner.lineCount)

            Rectangle {
                x: -width / 2
                y: -(spinner._innerRadius + spinner._capsuleHeight)
                width: spinner._capsuleWidth
                height: spinner._capsuleHeight
                radius: width / 2
                color: spinner.color
                opacity: 1 - index / spinner.lineCount
                antialiasing: true
            }
        }
    }

    Timer {
        id: ticker
        interval: spinner.tickInterval
        repeat: true
        running: spinner.running
        onTriggered: spinner._angle = (spinner._angle + 45) % 360
    }
}
