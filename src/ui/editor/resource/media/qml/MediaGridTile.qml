import QtQuick
import QtQuick.Controls
import QtQuick.Window
import KX

// One asset of the Media grid: a rounded cover with the favourite badge, a duration pill on videos
// and the selection borders. Clicks, hover scrubbing, drags onto the timeline or the canvas, the
// double click that opens the expanded preview and the per-asset menu all report to the view model;
// the tile keeps no selection of its own.
Item {
    id: tile
    objectName: "mediaGridTile"

    required property var vm
    required property int index
    required property string uniqueId
    required property string displayName
    required property string thumbUrl
    required property int type
    required property string durationLabel
    required property bool favorite
    required property bool selected
    required property bool multiSelectActive

    property var multiSelectUniqueIds: []
    readonly property bool showSingleSelectBorder: selected && !multiSelectActive
    readonly property real _dpr: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1.0
    property bool previewArmed: false
    // The pointer rests this long on a cell before the hover preview arms.
    property int hoverArmInterval: 500
    // The cover's decode box in device pixels, taken from the tile (not the cell).
    property size coverDecodeSize: Qt.size(Math.ceil(width * _dpr), Math.ceil(height * _dpr))
    // The cover has loaded, failed, or there is none to load.
    readonly property bool coverSettled: thumbUrl === "" || cover.status === Image.Ready || cover.status === Image.Error
    readonly property var dragKeys: _dragKeys()

    signal tileClicked(int index, string uniqueId, int modifiers)

    property alias hoverArmTimer: hoverArmTimer
    property alias scrubLine: scrubLine
    property alias cellMenu: cellMenu
    property alias deleteAssetConfirmDialog: deleteAssetConfirmDialog
    property alias dragProxy: dragProxy

    width: 84
    height: 84

    function snap(v) {
        return Theme.snapToPixels(v, _dpr)
    }

    function _dragKeys() {
        const keys = ["text/uri-list"]
        if (vm) {
            const ids = multiSelectUniqueIds || []
            if (multiSelectActive && ids.length > 1) {
                const urls = vm.assetFileUrls(ids)
                for (let i = 0; i < urls.length; ++i)
                    keys.push(urls[i])
            } else {
                keys.push(vm.assetFileUrl(uniqueId))
            }
        }
        keys.push("application/x-kx-media-tile")
        return keys
    }

    function openContextMenu(px, py) {
        if (!vm || vm.readOnlyActive)
            return
        cellMenu.x = px
        cellMenu.y = py
        cellMenu.open()
        // The favourite row may have just changed: lay the rows out so the placement uses the
        // menu's real height.
        menuColumn.forceLayout()
        const h = cellMenu.implicitHeight
        const overlay = Overlay.overlay
        if (overlay && frame.mapToItem(overlay, 0, py + h).y > overlay.height)
            cellMenu.y = py - h
    }

    component MenuRow: Rectangle {
        id: menuRow
        property string label: ""
        signal activated()
        implicitWidth: rowLabel.implicitWidth + 24
        implicitHeight: 28
        radius: 3
        color: rowMouse.containsMouse ? Qt.rgba(1, 1, 1, 0.10) : "transparent"
        Text {
            id: rowLabel
            anchors.centerIn: parent
            text: menuRow.label
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 11
            font.bold: true
        }
        MouseArea {
            id: rowMouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: menuRow.activated()
        }
    }

    Rectangle {
        id: frame
        objectName: "tileFrame"
        anchors.fill: parent
        anchors.margins: 4
        clip: true
        color: "#282b2f"
        radius: Theme.radiusSm
        border.width: tile.showSingleSelectBorder ? 2 : 1
        border.color: tile.showSingleSelectBorder ? Theme.timelineClipSelected : Theme.borderPrimary

        // Decoded at the default fill mode within the tile's device-pixel box, so the decode keeps the
        // aspect ratio inside the box; the item then fits the decoded picture into the cell.
        Item {
            id: coverBox
            anchors.fill: parent
            anchors.margins: tile.showSingleSelectBorder ? 2 : 1
            Image {
                id: cover
                objectName: "cover"
                visible: tile.thumbUrl !== ""
                source: tile.thumbUrl
                asynchronous: true
                sourceSize: tile.coverDecodeSize
                readonly property real fitScale: implicitWidth > 0 && implicitHeight > 0
                    ? Math.min(coverBox.width / implicitWidth, coverBox.height / implicitHeight) : 0
                width: implicitWidth * fitScale
                height: implicitHeight * fitScale
                anchors.centerIn: parent
            }
        }

        Rectangle {
            id: favoriteBadge
            objectName: "favoriteBadge"
            visible: tile.favorite
            x: 4; y: 4
            width: 18; height: 18
            radius: 2
            color: Qt.rgba(0, 0, 0, 0.6)
            Image {
                anchors.centerIn: parent
                width: 14; height: 14
                sourceSize: Qt.size(Math.ceil(14 * tile._dpr), Math.ceil(14 * tile._dpr))
                source: Theme.iconBase + "editor/library/star-01-yellow.svg"
            }
        }

        Rectangle {
            id: durationPill
            objectName: "durationPill"
            visible: tile.type === 1 && tile.durationLabel !== ""
            x: 4
            y: frame.height - height - 4
            width: durationText.implicitWidth + 8
            height: durationText.implicitHeight + 4
            radius: 2
            color: Qt.rgba(0, 0, 0, 0.6)
            Text {
                id: durationText
                anchors.centerIn: parent
                text: tile.durationLabel
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 10
                font.letterSpacing: -0.3
            }
        }

        Rectangle {
            id: scrubLine
            objectName: "scrubLine"
            property real xFrac: 0.5
            visible: tile.type === 1 && tile.previewArmed
            x: Math.round(xFrac * frame.width) - 1
            width: 2
            height: frame.height
            color: Theme.danger
        }

        Rectangle {
            id: multiBorder
            objectName: "multiSelectBorder"
            visible: tile.multiSelectActive
            anchors.fill: parent
            radius: Theme.radiusSm
            color: "transparent"
            border.color: Theme.timelineClipSelected
            border.width: tile.snap(1.5)
        }

        HoverHandler {
            id: cellHover
            cursorShape: Qt.PointingHandCursor
            onHoveredChanged: {
                if (hovered) {
                    hoverArmTimer.restart()
                } else {
                    hoverArmTimer.stop()
                    tile.previewArmed = false
                }
            }
            onPointChanged: {
                if (!hovered || frame.width <= 0)
                    return
                const f = point.position.x / frame.width
                // The window re-delivers hover at a still pointer when the scene changes: only a
                // real move counts.
                const moved = f !== hoverArmTimer.xFrac
                hoverArmTimer.xFrac = f
                if (tile.previewArmed && moved) {
                    if (tile.vm)
                        tile.vm.updateHoverPreview(tile.uniqueId, f)
                    scrubLine.xFrac = f
                }
            }
        }

        TapHandler {
            id: cellTap
            acceptedButtons: Qt.LeftButton
            gesturePolicy: TapHandler.DragThreshold
            onTapped: function(eventPoint, button) {
                const view = tile.GridView.view
                if (view)
                    view.forceActiveFocus()
                tile.tileClicked(tile.index, tile.uniqueId, cellTap.point.modifiers)
                if (tile.vm && frame.width > 0)
                    tile.vm.updateHoverPreview(tile.uniqueId, eventPoint.position.x / frame.width)
            }
            onDoubleTapped: if (tile.vm) tile.vm.openExpandPreview(tile.uniqueId)
        }
    }

    Timer {
        id: hoverArmTimer
        property real xFrac: 0.5
        interval: tile.hoverArmInterval
        onTriggered: {
            tile.previewArmed = true
            if (tile.vm)
                tile.vm.updateHoverPreview(tile.uniqueId, xFrac)
            scrubLine.xFrac = xFrac
        }
    }

    ToolTip {
        visible: cellHover.hovered && tile.displayName !== ""
        delay: 400
        x: 4
        y: tile.height + 2
        text: tile.displayName
    }

    // The drag image: follows the pointer above everything and carries the keys as the whole payload.
    Rectangle {
        id: dragProxy
        objectName: "dragProxy"
        parent: tile.Window.window ? tile.Window.window.contentItem : tile
        z: 10000
        width: 84; height: 84
        radius: Theme.radiusSm
        color: Theme.itemBg
        border.width: 1
        border.color: Theme.borderPrimary
        opacity: 0.4
        visible: Drag.active
        Drag.hotSpot.x: 42
        Drag.hotSpot.y: 42
        Drag.keys: tile.dragKeys
        Drag.dragType: Drag.Internal
        Image {
            anchors.fill: parent
            anchors.margins: 2
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            source: tile.thumbUrl
            sourceSize: tile.coverDecodeSize
            clip: true
        }
    }

    DragHandler {
        id: dragHandler
        target: null
        acceptedButtons: Qt.LeftButton
        function _place() {
            const p = dragProxy.parent.mapFromItem(null, centroid.scenePosition.x, centroid.scenePosition.y)
            dragProxy.x = p.x - 42
            dragProxy.y = p.y - 42
        }
        onActiveChanged: {
            if (active) {
                _place()
                dragProxy.Drag.active = true
            } else {
                dragProxy.Drag.drop()
                dragProxy.Drag.active = false
            }
        }
        onCentroidChanged: if (active) _place()
    }

    Popup {
        id: cellMenu
        objectName: "cellMenu"
        parent: frame
        padding: 4
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside | Popup.CloseOnReleaseOutside
        background: Rectangle {
            color: Theme.tabSelectedBg
            radius: Theme.radiusSm
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.06)
        }
        contentItem: Column {
            id: menuColumn
            readonly property real rowWidth: Math.max(favRow.visible ? favRow.implicitWidth : 0, delRow.implicitWidth)
            MenuRow {
                id: favRow
                objectName: "favoriteRow"
                visible: tile.vm ? !tile.vm.favoriteActive : false
                width: menuColumn.rowWidth
                label: tile.favorite ? i18n.tr("media.asset.unfavorite") : i18n.tr("media.asset.favorite")
                onActivated: {
                    cellMenu.close()
                    if (tile.vm)
                        tile.vm.toggleFavorite(tile.uniqueId)
                }
            }
            MenuRow {
                id: delRow
                objectName: "deleteRow"
                width: menuColumn.rowWidth
                label: i18n.tr("media.asset.delete")
                onActivated: {
                    cellMenu.close()
                    deleteAssetConfirmDialog.open()
                }
            }
        }
    }

    AlertDialog {
        id: deleteAssetConfirmDialog
        objectName: "deleteAssetConfirmDialog"
        titleText: i18n.tr("button.are_you_sure_you_want_to_delete_it")
        okText: i18n.tr("button.delete")
        cancelText: i18n.tr("button.cancel")
        onAccepted: if (tile.vm) tile.vm.removeAsset(tile.uniqueId)
    }
}
