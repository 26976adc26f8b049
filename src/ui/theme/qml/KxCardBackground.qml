import QtQuick
import Qt5Compat.GraphicalEffects

// Card surface of the progress popups: the panel colour with a soft shadow beneath it.
Item {
    id: background

    Rectangle {
        id: surface
        anchors.fill: parent
        color: Theme.bgPanel
        radius: Theme.radiusMd
        layer.enabled: true
    }

    DropShadow {
        z: -1
        anchors.fill: surface
        source: surface
        color: Qt.rgba(0, 0, 0, 0.45)
        radius: 12
        samples: 25
        // The card does not change while shown: keep the blurred shadow instead of blurring every frame.
        cached: true
        horizontalOffset: 0
        verticalOffset: 4
    }
}
