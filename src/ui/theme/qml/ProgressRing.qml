import QtQuick
import QtQuick.Shapes

// Circular progress: a full-circle track and an arc growing clockwise from 12 o'clock with
// `percent` (0–100), or, for a negative percent, a quarter wedge running round the track.
Item {
    id: ring
    objectName: "progressRing"

    property int percent: -1
    property color trackColor: Qt.rgba(1, 1, 1, 0.18)
    property color progressColor: "#FFC455"
    property real thickness: 2.5
    property int spinDuration: 1100

    readonly property bool _indeterminate: percent < 0
    property real _spin: 0
    readonly property real _cx: width / 2
    readonly property real _cy: height / 2
    readonly property real _r: Math.max(0, Math.min(width, height) / 2 - thickness / 2)
    readonly property real _startDeg: _indeterminate ? _spin - 90 : -90
    readonly property real _sweepDeg: _indeterminate ? 90 : Math.max(0.001, Math.min(360, percent * 3.6))
    readonly property real _endDeg: _startDeg + _sweepDeg
    readonly property bool _spinning: spinner.running

    implicitWidth: 24
    implicitHeight: 24

    Shape {
        anchors.fill: parent
        layer.enabled: true
        layer.samples: 4

        ShapePath {
            fillColor: "transparent"
            strokeColor: ring.trackColor
            strokeWidth: ring.thickness
            capStyle: ShapePath.RoundCap
            startX: ring.width / 2
            startY: ring.thickness / 2

            PathArc {
                x: ring.width / 2 - 0.01
                y: ring.thickness / 2
                radiusX: Math.max(0, ring.width / 2 - ring.thickness / 2)
                radiusY: Math.max(0, ring.height / 2 - ring.thickness / 2)
                useLargeArc: true
                direction: PathArc.Clockwise
            }
        }

        // A sweep of 360° would end on its start point; PathAngleArc draws the whole circle then.
        ShapePath {
            fillColor: "transparent"
            strokeColor: ring.progressColor
            strokeWidth: ring.thickness
            capStyle: ShapePath.RoundCap

            PathAngleArc {
                centerX: ring._cx
                centerY: ring._cy
                radiusX: ring._r
                radiusY: ring._r
                startAngle: ring._startDeg
                sweepAngle: ring._sweepDeg
                moveToStart: true
            }
        }
    }

    NumberAnimation {
        id: spinner
        target: ring
        property: "_spin"
        from: 0
        to: 360
        duration: ring.spinDuration
        loops: Animation.Infinite
        running: ring._indeterminate && ring.visible
    }
}
