import QtQuick
import KX

// One cell of the Text tab's grid: a template's or preset's poster (or its name card while it has no
// preview), the download badge of a template the background downloads gave up on and the progress
// of a download the user asked for. Everything it shows comes from its row's roles.
Item {
    id: tile

    required property int index
    required property string md5
    required property string displayName
    required property string previewUrl
    required property real previewAspect
    required property int styleType
    required property bool needsDownload
    required property bool downloading
    required property int downloadProgress
    required property bool manualDownload

    signal clicked()

    readonly property real _dpr: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1.0
    function snap(v) { return Math.round(v * _dpr) / _dpr; }

    Rectangle {
        id: card
        objectName: "card"
        anchors.fill: parent
        anchors.margins: tile.snap(4)
        color: "transparent"
        radius: Theme.radiusSm

        TemplatePoster {
            objectName: "poster"
            anchors.fill: parent
            anchors.margins: tile.snap(2)
            previewUrl: tile.previewUrl
            aspect: tile.previewAspect
            visible: tile.previewUrl !== ""
        }

        Rectangle {
            id: nameCard
            objectName: "nameCard"
            anchors.fill: parent
            anchors.margins: tile.snap(2)
            visible: tile.previewUrl === ""
            color: Theme.bgPanel
            border.width: tile.snap(1)
            border.color: Theme.borderPrimary
            radius: Theme.radiusSm

            Text {
                objectName: "nameLabel"
                anchors.centerIn: parent
                width: nameCard.width - 12
                text: tile.styleType === -1 ? tile.displayName
                    : ((typeof i18n !== "undefined" && i18n) ? i18n.tr(tile.displayName, tile.displayName)
                                                              : tile.displayName)
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 13
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }

        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }

        // A tap within the drag threshold; a press that turns into the host's drag is not a tap.
        TapHandler {
            objectName: "tapHandler"
            enabled: !tile.downloading
            acceptedButtons: Qt.LeftButton
            onTapped: tile.clicked()
        }

        Rectangle {
            objectName: "downloadBadge"
            width: 16
            height: 16
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.rightMargin: tile.snap(4)
            anchors.bottomMargin: tile.snap(4)
            visible: tile.manualDownload
            color: Qt.rgba(0, 0, 0, 0.82)
            radius: tile.snap(2)

            Image {
                anchors.centerIn: parent
                width: 16
                height: 16
                sourceSize: Qt.size(16, 16)
                fillMode: Image.PreserveAspectFit
                source: parent.visible ? Theme.iconBase + "editor/library/elements/download.svg" : ""
            }
        }

        Rectangle {
            objectName: "progressBadge"
            width: 16
            height: 16
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.rightMargin: tile.snap(4)
            anchors.bottomMargin: tile.snap(4)
            visible: tile.downloading
            color: Qt.rgba(0, 0, 0, 0.82)
            radius: tile.snap(2)

            Loader {
                anchors.centerIn: parent
                active: tile.downloading
                sourceComponent: ProgressRing {
                    objectName: "downloadRing"
                    width: 10
                    height: 10
                    thickness: 1.5
                    percent: tile.downloadProgress
                    trackColor: Qt.rgba(1, 1, 1, 0.5)
                    progressColor: "white"
                }
            }
        }
    }
}
