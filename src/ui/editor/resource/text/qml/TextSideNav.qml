import QtQuick
import KX

// The Text tab's category column: Default, the built-in categories and the service's ones, with the
// selected one highlighted and a resize handle on the right edge whose drags go to the host.
Item {
    id: nav

    required property TextPanelViewModel vm
    readonly property bool resizing: handleArea.pressed

    signal widthDragRequested(real deltaPx)

    implicitWidth: 132

    Rectangle {
        width: 1
        height: parent.height
        anchors.right: parent.right
        color: Theme.bgSecondary
    }

    ListView {
        id: navList
        objectName: "navList"
        anchors.fill: parent
        anchors.margins: 4
        spacing: 2
        clip: true
        model: nav.vm ? nav.vm.navModel : null

        delegate: Rectangle {
            id: row
            required property int index
            required property string categoryId
            required property string identityName
            required property string labelKey
            required property bool selected
            readonly property bool hovered: rowArea.containsMouse
            readonly property bool lit: selected || hovered

            objectName: "navRow_" + categoryId
            width: navList.width
            height: 24
            radius: 4
            color: selected ? Theme.tabSelectedBg : (hovered ? Qt.rgba(1, 1, 1, 0.1) : "transparent")

            Row {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 6
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4

                Image {
                    objectName: "navIcon"
                    width: 14
                    height: 14
                    anchors.verticalCenter: parent.verticalCenter
                    sourceSize: Qt.size(14, 14)
                    fillMode: Image.PreserveAspectFit
                    source: Theme.iconBase + "editor/library/text/"
                        + (row.categoryId === "default" ? "text-default" : "text-template")
                        + (row.lit ? "-active.svg" : "-inactive.svg")
                }
                Text {
                    objectName: "navLabel"
                    width: parent.width - 18
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.labelKey !== "" && typeof i18n !== "undefined" && i18n
                        ? i18n.tr(row.labelKey, row.identityName) : row.identityName
                    elide: Text.ElideRight
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    font.letterSpacing: -0.36
                    color: row.lit ? Theme.textPrimary : Theme.textTertiary
                }
            }

            MouseArea {
                id: rowArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: if (nav.vm) nav.vm.selectCategory(row.categoryId)
            }
        }
    }

    Item {
        id: resizeHandle
        objectName: "resizeHandle"
        x: nav.width - 3
        width: 5
        height: parent.height

        Rectangle {
            objectName: "handleLine"
            width: 2
            height: parent.height
            anchors.horizontalCenter: parent.horizontalCenter
            radius: 1
            color: Theme.accent
            opacity: handleArea.pressed ? 1.0 : (handleArea.containsMouse ? 0.6 : 0)
            Behavior on opacity { NumberAnimation { duration: 100 } }
        }

        MouseArea {
            id: handleArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.SplitHCursor
            preventStealing: true
            onPositionChanged: (mouse) => { if (pressed) nav.widthDragRequested(mouse.x); }
        }
    }
}
