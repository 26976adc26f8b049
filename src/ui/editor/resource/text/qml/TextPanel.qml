import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import KX

// The Text tab of the resource panel: the category column on the left and the grid of templates and
// presets of the selected category on the right. A tap inserts a tile's item at the playhead; a drag
// carries a floating copy of its poster onto the preview or a text track; a failed download the user
// asked for shows a toast.
Item {
    id: tab

    required property TextPanelViewModel vm
    required property real sideNavWidth

    signal sideNavWidthDragRequested(real deltaPx)

    property point _dragScenePos: Qt.point(0, 0)
    // A tile drag pushed the override cursor and has not restored it yet.
    property bool _dragging: false

    function _beginTemplateDrag(dragKey, thumbUrl, thumbAspect, tileW, tileH) {
        dragProxy.dragKey = dragKey;
        dragProxy.thumbUrl = thumbUrl;
        dragProxy.thumbAspect = thumbAspect;
        dragProxy.width = tileW;
        dragProxy.height = tileH;
        if (vm)
            vm.pushDragCursor();
        _dragging = true;
        dragProxy.Drag.active = true;
    }

    function _moveTemplateDrag(scenePos) {
        _dragScenePos = scenePos;
        _placeProxy();
    }

    function _placeProxy() {
        const p = dragProxy.parent ? dragProxy.parent.mapFromItem(null, _dragScenePos.x, _dragScenePos.y)
                                   : _dragScenePos;
        dragProxy.x = p.x - dragProxy.width / 2;
        dragProxy.y = p.y - dragProxy.height / 2;
    }

    function _endTemplateDrag() {
        if (!_dragging)
            return;
        _placeProxy();
        dragProxy.Drag.drop();
        dragProxy.Drag.active = false;
        _dragging = false;
        if (vm)
            vm.popDragCursor();
    }

    function _clearSelectionFromChrome() {
        if (typeof EditorSession !== "undefined" && EditorSession
                && typeof EditorSession.clearSelectionFromChrome === "function")
            EditorSession.clearSelectionFromChrome();
    }

    Component.onDestruction: _endTemplateDrag()

    RowLayout {
        anchors.fill: parent
        spacing: 2

        TextSideNav {
            id: sideNav
            objectName: "textSideNav"
            Layout.preferredWidth: tab.sideNavWidth
            Layout.fillHeight: true
            vm: tab.vm
            onWidthDragRequested: (deltaPx) => tab.sideNavWidthDragRequested(deltaPx)
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            GridView {
                id: grid
                objectName: "templateGrid"
                anchors.fill: parent
                anchors.margins: 8
                clip: true
                model: tab.vm ? tab.vm.gridModel : null
                flow: GridView.FlowLeftToRight
                boundsBehavior: Flickable.StopAtBounds

                readonly property bool coverLayout: tab.vm !== null && tab.vm.selectedCategoryId === "cover"
                readonly property bool onlineLayout: tab.vm !== null && tab.vm.selectedCategoryId.startsWith("online:")
                readonly property int onlineColumns: Math.max(2, Math.floor(width / 180))

                cellWidth: onlineLayout ? Math.max(84, Math.floor(width / onlineColumns)) : (coverLayout ? 168 : 84)
                cellHeight: coverLayout ? Math.round(cellWidth * 252 / 448) : cellWidth

                ScrollBar.vertical: ScrollBar {
                    id: vbar
                    width: 6
                    padding: 0
                    policy: ScrollBar.AsNeeded
                    contentItem: Rectangle {
                        implicitWidth: 6
                        radius: 3
                        color: Qt.rgba(1, 1, 1, 0.45)
                        opacity: vbar.active ? 0.9 : 0
                        Behavior on opacity { NumberAnimation { duration: 200 } }
                    }
                    background: Item {}
                }

                delegate: TextTemplateTile {
                    id: tile
                    width: grid.cellWidth
                    height: grid.cellHeight
                    onClicked: if (tab.vm) tab.vm.insertGridItem(index)
                    // A grid reset that destroys the dragged tile still ends its drag and restores
                    // the cursor once.
                    Component.onDestruction: if (tileDrag.active) tab._endTemplateDrag()

                    DragHandler {
                        id: tileDrag
                        target: null
                        acceptedButtons: Qt.LeftButton
                        enabled: (tile.md5 !== "" && !tile.needsDownload) || tile.styleType >= 0
                        onActiveChanged: {
                            if (active)
                                tab._beginTemplateDrag(tile.md5 !== "" ? tile.md5 : "default:" + tile.styleType,
                                    tile.previewUrl, tile.previewAspect, tile.width, tile.height);
                            else
                                tab._endTemplateDrag();
                        }
                        onCentroidChanged: {
                            if (active)
                                tab._moveTemplateDrag(centroid.scenePosition);
                        }
                    }
                }
            }

            // Passive, above the grid so that it sees every press first and lets it go on: a tap
            // anywhere in the grid clears the selection as any library chrome does.
            Item {
                anchors.fill: grid
                z: 1
                TapHandler {
                    objectName: "gridTap"
                    gesturePolicy: TapHandler.DragThreshold
                    grabPermissions: PointerHandler.ApprovesTakeOverByAnything
                    onTapped: tab._clearSelectionFromChrome()
                }
            }
        }
    }

    Text {
        objectName: "emptyLabel"
        anchors.centerIn: parent
        visible: tab.vm !== null && tab.vm.emptyText !== ""
        text: visible && typeof i18n !== "undefined" && i18n ? i18n.tr(tab.vm.emptyText) : ""
        color: Theme.textDim
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }

    Connections {
        target: tab.vm
        ignoreUnknownSignals: true
        function onTemplateDownloadFailed() {
            textToast.show(typeof i18n !== "undefined" && i18n
                ? i18n.tr("textpanel.download_failed", "Couldn't download this template")
                : "Couldn't download this template", 2000);
        }
    }

    // The download-failure toast, centred on the window above every panel; it takes no input.
    Rectangle {
        id: textToast
        objectName: "textToast"
        parent: tab.Window.contentItem ? tab.Window.contentItem : tab
        anchors.centerIn: parent
        z: 10001
        property string text: ""
        width: toastLabel.implicitWidth + 32
        height: 36
        radius: 8
        color: Qt.rgba(0, 0, 0, 0.8)
        opacity: 0
        visible: opacity > 0

        function show(message, durationMs) {
            text = message;
            fade.stop();
            opacity = 1;
            hold.interval = durationMs;
            hold.restart();
        }

        Text {
            id: toastLabel
            anchors.centerIn: parent
            text: textToast.text
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
        Timer {
            id: hold
            onTriggered: fade.start()
        }
        NumberAnimation {
            id: fade
            target: textToast
            property: "opacity"
            to: 0
            duration: 200
        }
    }

    // The one floating drag picture of every tile, above every panel of the window.
    Item {
        id: dragProxy
        objectName: "textDragProxy"
        parent: tab.Window.contentItem ? tab.Window.contentItem : tab
        z: 10000
        width: 72
        height: 72
        opacity: 0.6
        clip: true
        visible: Drag.active

        property string dragKey: ""
        property string thumbUrl: ""
        property real thumbAspect: 0
        readonly property real _dpr: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1.0
        function snap(v) { return Math.round(v * _dpr) / _dpr; }

        Drag.dragType: Drag.Internal
        Drag.keys: ["application/x-kx-titletemplate", dragKey]
        Drag.hotSpot.x: width / 2
        Drag.hotSpot.y: height / 2

        Rectangle {
            anchors.fill: parent
            radius: 8
            color: "transparent"
        }

        TemplatePoster {
            objectName: "proxyPoster"
            anchors.fill: parent
            anchors.margins: dragProxy.snap(3)
            previewUrl: dragProxy.thumbUrl
            aspect: dragProxy.thumbAspect
        }
    }
}
