import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import KX

// The Media tab: the libraries on the left, the toolbar above and the grid of asset tiles. The
// panel is a thin view over the media panel view model; it owns only the rubber band being dragged
// and the dropped paths waiting for the import tips.
Item {
    id: panel
    objectName: "mediaPanel"

    required property var vm
    required property real sideNavWidth
    property var pendingDragImportPaths: []
    // The preferences for the import tips gate (AppSettings in the program).
    property var settings: typeof AppSettings !== "undefined" ? AppSettings : null
    property var pathUtils: typeof PathUtils !== "undefined" ? PathUtils : null
    // How long the name-taken toast stays.
    property int toastDuration: 2000
    // Passed on to every tile: how long the pointer rests before the hover preview arms.
    property int hoverArmInterval: 500

    signal sideNavWidthDragRequested(real deltaPx)
    signal expandPreviewRequested()
    signal audioOnlyFilesDropped(var paths)

    property alias sideNav: sideNav
    property alias toolbar: toolbar
    property alias grid: grid
    property alias band: bandArea
    property alias blankMenu: blankMenu
    property alias batchMenu: batchMenu
    property alias batchDeleteConfirmDialog: batchDeleteConfirmDialog
    property alias copyrightTipsDialog: copyrightTipsDialog
    property alias dragCopyrightTipsDialog: dragCopyrightTipsDialog
    property alias mediaToast: mediaToast
    property alias dropHighlight: dropHighlight

    readonly property int _dragDistance: Qt.styleHints.startDragDistance

    // Every import started from the panel (blank-area menu, empty-state glyph): click form of the tips.
    function startImport() {
        if (settings && settings.shouldShowCopyrightTips("media", false))
            copyrightTipsDialog.open()
        else
            emptyStateImportDialog.open()
    }

    // The file dialog's result; also the entry tests use.
    function _onImportFilesChosen(urls) {
        if (!vm || !pathUtils)
            return
        const paths = pathUtils.urlsToLocalPaths(urls)
        if (paths.length > 0)
            vm.importToSelectedFolder(paths)
    }

    // A drop of desktop files on the grid: audio-only files go to the Audio tab, the rest into the
    // selected library after the drag form of the tips.
    function _onFilesDropped(urls) {
        if (!vm || !pathUtils || vm.readOnlyActive || !urls || urls.length === 0)
            return
        const paths = pathUtils.urlsToLocalPaths(urls)
        const audio = []
        const media = []
        for (let i = 0; i < paths.length; ++i)
            (vm.isAudioOnlyPath(paths[i]) ? audio : media).push(paths[i])
        if (audio.length > 0)
            audioOnlyFilesDropped(audio)
        if (media.length === 0)
            return
        if (settings && settings.shouldShowCopyrightTips("media", true)) {
            pendingDragImportPaths = media
            dragCopyrightTipsDialog.open()
        } else {
            vm.importToSelectedFolder(media)
        }
    }

    // The tile delegate under a point of the grid's content item, or null.
    function _tileAt(cx, cy) {
        const kids = grid.contentItem.children
        for (let i = 0; i < kids.length; ++i) {
            const k = kids[i]
            if (k.uniqueId === undefined || !k.visible)
                continue
            if (cx >= k.x && cx < k.x + k.width && cy >= k.y && cy < k.y + k.height)
                return k
        }
        return null
    }

    function _inside(item, area, x, y) {
        if (!item || !item.visible)
            return false
        const p = item.mapToItem(area, 0, 0)
        return x >= p.x && x <= p.x + item.width && y >= p.y && y <= p.y + item.height
    }

    function _clearChromeSelection() {
        if (typeof EditorSession !== "undefined" && EditorSession && EditorSession.clearSelectionFromChrome)
            EditorSession.clearSelectionFromChrome()
    }

    function _onRightClick(x, y) {
        if (!vm)
            return
        const c = gridArea.mapToItem(grid.contentItem, x, y)
        const row = grid.indexAt(c.x, c.y)
        if (row < 0) {
            if (!vm.importVisible)
                return
            vm.clearMultiSelection()
            blankMenu.x = x + 2
            blankMenu.y = y + 2
            blankMenu.open()
            return
        }
        const tile = grid.itemAtIndex(row)
        if (!tile)
            return
        const multi = vm.gridModel.multiSelection || []
        if (multi.length >= 2 && multi.indexOf(tile.uniqueId) >= 0) {
            if (vm.readOnlyActive)
                return
            batchMenu.x = x + 2
            batchMenu.y = y + 2
            batchMenu.open()
            return
        }
        vm.clearMultiSelection()
        const p = gridArea.mapToItem(tile, x, y)
        tile.openContextMenu(p.x, p.y)
    }

    function _batchDelete() {
        if (!vm)
            return
        // A value copy first: clearing the selection empties the list the model hands out.
        const ids = Array.from(vm.gridModel.multiSelection || [])
        vm.clearMultiSelection()
        vm.removeAssets(ids)
    }

    function _showToast(text) {
        mediaToast.text = text
        mediaToast.visible = true
        toastTimer.restart()
    }

    HoverHandler {
        id: panelHover
        onHoveredChanged: if (!hovered && panel.vm) panel.vm.clearHoverPreview()
    }

    Connections {
        target: panel.vm
        ignoreUnknownSignals: true
        function onNameConflict() { panel._showToast(i18n.tr("media.folder.name_exists")) }
        function onExpandPreviewRequested() { panel.expandPreviewRequested() }
    }

    component PanelMenuRow: Rectangle {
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

    component PanelPopup: Popup {
        padding: 4
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside | Popup.CloseOnReleaseOutside
        background: Rectangle {
            color: Theme.tabSelectedBg
            radius: Theme.radiusSm
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.06)
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 2

        MediaSideNav {
            id: sideNav
            vm: panel.vm
            settings: panel.settings
            pathUtils: panel.pathUtils
            Layout.preferredWidth: panel.sideNavWidth
            Layout.fillHeight: true
            onWidthDragRequested: function(deltaPx) { panel.sideNavWidthDragRequested(deltaPx) }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 4
            spacing: 8

            MediaToolbar {
                id: toolbar
                vm: panel.vm
                settings: panel.settings
                pathUtils: panel.pathUtils
                Layout.fillWidth: true
                Layout.preferredHeight: implicitHeight
            }

            Item {
                id: gridArea
                objectName: "mediaGridArea"
                Layout.fillWidth: true
                Layout.fillHeight: true

                MouseArea {
                    id: rightClickCatcher
                    anchors.fill: parent
                    acceptedButtons: Qt.RightButton
                    onClicked: function(mouse) { panel._onRightClick(mouse.x, mouse.y) }
                }

                GridView {
                    id: grid
                    objectName: "mediaGrid"
                    anchors.fill: parent
                    clip: true
                    cellWidth: 84
                    cellHeight: 84
                    model: panel.vm ? panel.vm.gridModel : null
                    boundsBehavior: Flickable.StopAtBounds

                    onActiveFocusChanged: {
                        if (activeFocus || !panel.vm)
                            return
                        const w = grid.Window.window
                        const now = w ? w.activeFocusItem : null
                        if (w && now === w.contentItem)
                            return
                        panel.vm.selectRow("")
                    }

                    TapHandler {
                        gesturePolicy: TapHandler.DragThreshold
                        onTapped: panel._clearChromeSelection()
                    }

                    ScrollBar.vertical: ScrollBar {
                        id: vbar
                        objectName: "mediaGridScrollBar"
                        policy: ScrollBar.AsNeeded
                        padding: 0
                        width: 6
                        contentItem: Rectangle {
                            implicitWidth: 6
                            radius: 3
                            color: Qt.rgba(1, 1, 1, 0.45)
                            opacity: vbar.active ? 0.9 : 0
                            Behavior on opacity { NumberAnimation { duration: 200 } }
                        }
                    }

                    delegate: MediaGridTile {
                        width: grid.cellWidth
                        height: grid.cellHeight
                        vm: panel.vm
                        hoverArmInterval: panel.hoverArmInterval
                        multiSelectUniqueIds: panel.vm && panel.vm.gridModel ? panel.vm.gridModel.multiSelection : []
                        onTileClicked: function(index, uniqueId, modifiers) {
                            if (panel.vm)
                                panel.vm.handleTileClicked(index, uniqueId, modifiers)
                        }
                    }

                    Column {
                        id: emptyState
                        objectName: "mediaEmptyState"
                        visible: grid.count === 0
                        anchors.centerIn: parent
                        width: grid.width - 24
                        spacing: 8
                        Image {
                            id: emptyGlyph
                            objectName: "mediaEmptyGlyph"
                            visible: panel.vm ? panel.vm.importVisible : false
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 72; height: 72
                            sourceSize: Qt.size(72, 72)
                            fillMode: Image.PreserveAspectFit
                            source: Theme.iconBase + "editor/library/import.svg"
                            opacity: glyphMouse.containsMouse ? 1.0 : 0.8
                            MouseArea {
                                id: glyphMouse
                                anchors.fill: parent
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: panel.startImport()
                            }
                        }
                        Text {
                            width: parent.width
                            text: panel.vm ? panel.vm.emptyText : ""
                            color: Theme.textDim
                            font.family: Theme.fontFamily
                            font.pixelSize: 12
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                        }
                    }

                    DropArea {
                        id: gridDrop
                        anchors.fill: parent
                        onEntered: function(drag) {
                            if (!panel.vm || panel.vm.readOnlyActive || !drag.hasUrls)
                                drag.accepted = false
                        }
                        onDropped: function(drop) {
                            if (!panel.vm || panel.vm.readOnlyActive || !drop.hasUrls)
                                return
                            const urls = Array.from(drop.urls)
                            drop.accept(Qt.CopyAction)
                            panel._onFilesDropped(urls)
                        }
                    }

                    Rectangle {
                        id: dropHighlight
                        objectName: "mediaDropHighlight"
                        anchors.fill: parent
                        visible: gridDrop.containsDrag
                        radius: 4
                        color: Qt.rgba(1, 1, 1, 0.08)
                        border.width: 1
                        border.color: Theme.accent
                    }
                }

                MouseArea {
                    id: bandArea
                    objectName: "mediaBandArea"
                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton
                    enabled: panel.vm ? !panel.vm.readOnlyActive : false
                    hoverEnabled: false
                    property bool active: false
                    property real x1: 0
                    property real y1: 0
                    property real cx1: 0
                    property real cy1: 0
                    property real cx2: 0
                    property real cy2: 0

                    onPressed: function(mouse) {
                        if (panel._inside(vbar, bandArea, mouse.x, mouse.y)
                                || (grid.count === 0 && panel._inside(emptyGlyph, bandArea, mouse.x, mouse.y))) {
                            mouse.accepted = false
                            return
                        }
                        const c = bandArea.mapToItem(grid.contentItem, mouse.x, mouse.y)
                        if (panel._tileAt(c.x, c.y)) {
                            mouse.accepted = false
                            return
                        }
                        active = true
                        x1 = c.x; y1 = c.y
                        cx1 = c.x; cy1 = c.y
                        cx2 = c.x; cy2 = c.y
                        if (panel.vm)
                            panel.vm.clearMultiSelection()
                    }
                    onPositionChanged: function(mouse) {
                        if (!active)
                            return
                        const p = bandArea.mapToItem(grid.contentItem, mouse.x, mouse.y)
                        cx2 = p.x; cy2 = p.y
                        const rx1 = Math.min(x1, p.x), ry1 = Math.min(y1, p.y)
                        const rx2 = Math.max(x1, p.x), ry2 = Math.max(y1, p.y)
                        const hits = []
                        const kids = grid.contentItem.children
                        for (let i = 0; i < kids.length; ++i) {
                            const k = kids[i]
                            if (k.uniqueId === undefined || !k.visible)
                                continue
                            if (k.x < rx2 && k.x + k.width > rx1 && k.y < ry2 && k.y + k.height > ry1)
                                hits.push(k)
                        }
                        hits.sort((a, b) => a.index - b.index)
                        if (panel.vm)
                            panel.vm.setMultiSelection(hits.map(k => k.uniqueId))
                    }
                    onReleased: function(mouse) {
                        if (!active)
                            return
                        active = false
                        const u = bandArea.mapToItem(grid.contentItem, mouse.x, mouse.y)
                        if (Math.abs(u.x - x1) < panel._dragDistance && Math.abs(u.y - y1) < panel._dragDistance) {
                            panel._clearChromeSelection()
                            if (panel.vm) {
                                panel.vm.selectRow("")
                                panel.vm.clearMultiSelection()
                            }
                        }
                    }
                    onCanceled: active = false
                }

                Rectangle {
                    id: bandRect
                    objectName: "mediaBandRect"
                    parent: grid.contentItem
                    z: 999
                    visible: bandArea.active
                    x: Math.min(bandArea.cx1, bandArea.cx2)
                    y: Math.min(bandArea.cy1, bandArea.cy2)
                    width: Math.abs(bandArea.cx2 - bandArea.cx1)
                    height: Math.abs(bandArea.cy2 - bandArea.cy1)
                    radius: 2
                    color: Qt.rgba(1, 1, 1, 0.12)
                    border.width: 1
                    border.color: Qt.rgba(1, 1, 1, 0.5)
                }

                PanelPopup {
                    id: blankMenu
                    objectName: "mediaBlankMenu"
                    contentItem: PanelMenuRow {
                        objectName: "blankImportRow"
                        label: i18n.tr("media.folder.import_from_explorer")
                        onActivated: {
                            blankMenu.close()
                            panel.startImport()
                        }
                    }
                }

                PanelPopup {
                    id: batchMenu
                    objectName: "mediaBatchMenu"
                    contentItem: PanelMenuRow {
                        objectName: "batchDeleteRow"
                        label: i18n.tr("media.asset.delete")
                        onActivated: {
                            batchMenu.close()
                            batchDeleteConfirmDialog.open()
                        }
                    }
                }

                AlertDialog {
                    id: batchDeleteConfirmDialog
                    objectName: "batchDeleteConfirmDialog"
                    titleText: i18n.tr("button.are_you_sure_you_want_to_delete_it")
                    okText: i18n.tr("button.delete")
                    cancelText: i18n.tr("button.cancel")
                    onAccepted: panel._batchDelete()
                }
            }
        }
    }

    FileDialog {
        id: emptyStateImportDialog
        title: i18n.tr("media.import_title")
        fileMode: FileDialog.OpenFiles
        nameFilters: panel.vm ? panel.vm.importNameFilters() : []
        onAccepted: panel._onImportFilesChosen(selectedFiles)
    }

    MediaImportTipsDialog {
        id: copyrightTipsDialog
        settings: panel.settings
        onAccepted: emptyStateImportDialog.open()
    }

    MediaImportTipsDialog {
        id: dragCopyrightTipsDialog
        settings: panel.settings
        onAccepted: if (panel.vm) panel.vm.importToSelectedFolder(panel.pendingDragImportPaths)
    }

    // Centred on the window: the name-taken notice.
    Rectangle {
        id: mediaToast
        objectName: "mediaToast"
        property alias text: toastText.text
        parent: Overlay.overlay ? Overlay.overlay : panel
        anchors.centerIn: parent
        z: 10001
        visible: false
        width: toastText.implicitWidth + 32
        height: toastText.implicitHeight + 16
        radius: 6
        color: Qt.rgba(0, 0, 0, 0.8)
        Text {
            id: toastText
            anchors.centerIn: parent
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
        Timer {
            id: toastTimer
            interval: panel.toastDuration
            onTriggered: mediaToast.visible = false
        }
    }
}
