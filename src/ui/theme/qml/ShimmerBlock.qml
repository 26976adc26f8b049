import QtQuick

// Skeleton-loading placeholder: a tile with a highlight band sweeping left to right while visible.
Item {
    id: root
    objectName: "shimmerBlock"
    clip: true

    property alias radius: base.radius

    Rectangle {
        id: base
        anchors.fill: parent
        radius: 6
        color: "#34383D"
    }

    Rectangle {
        id: band
        objectName: "band"
        width: root.width * 0.6
        height: root.height
        x: -width
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: "#0034383D" }
            GradientStop { position: 0.5; color: "#33FFFFFF" }
            GradientStop { position: 1.0; color: "#0034383D" }
        }
    }

    SequentialAnimation {
        id: sweep
        objectName: "sweep"
        running: root.visible
        loops: Animation.Infinite
        alwaysRunToEnd: false

        NumberAnimation {
            target: band
            property: "x"
            from: -band.width
            to: root.width
            duration: 1100
            easing.type: Easing.InOutQuad
        }
        PauseAnimation { duration: 250 }
    }

    // Showing the placeholder again restarts the sweep from outside the left edge.
    onVisibleChanged: if (!visible) band.x = -band.width
}
