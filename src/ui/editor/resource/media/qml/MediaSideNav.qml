import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import KX

// The left column of the Media tab: Favorite, Default and the user's libraries as one flat list.
// A left click selects a node; one right-click handler offers "New Library" on empty space and a
// folder menu by node kind on a row; files dropped on a row are imported into that node. The
// column keeps no library data: rows come from the view model's navigation model.
Rectangle {
    id: nav
    objectName: "mediaSideNav"

    required property var vm
    // The preferences for the import tips gate (AppSettings in the program).
    property var settings: typeof AppSettings !== "undefined" ? AppSettings : null
    property var pathUtils: typeof PathUtils !== "undefined" ? PathUtils : null

    // Node kinds as the navigation model reports them.
    readonly property int favoriteKind: 0
    readonly property int defaultKind: 1
    readonly property int customKind: 2

    property string menuFolderId: ""
    property string menuFolderTitle: ""
    property int menuKind: customKind
    property string pendingDragImportNodeId: ""
    property var pendingDragImportPaths: []
    readonly property bool resizing: resizeHandle.pressed

    signal widthDragRequested(real deltaPx)

    property alias navList: navList
    property alias folderMenu: folderMenu
    property alias newLibraryMenu: newLibraryMenu
    property alias newLibraryDialog: newLibraryDialog
    property alias renameLibraryDialog: renameLibraryDialog
    property alias deleteFolderConfirmDialog: deleteFolderConfirmDialog
    property alias copyrightTipsDialog: copyrightTipsDialog
    property alias dragCopyrightTipsDialog: dragCopyrightTipsDialog
    property alias importDialog: importDialog

    implicitWidth: 132
    color: "transparent"

    function _iconFor(kind, selected) {
        const state = selected ? "-active.svg" : "-inactive.svg"
        const base = kind === favoriteKind ? "favorite" : kind === defaultKind ? "default" : "folder"
        return Theme.iconBase + "editor/library/" + base + state
    }

    // Opens a popup at a point in the column, above the point when it would run past the window.
    function openContextMenu(popup, px, py) {
        popup.x = px
        popup.y = py
        popup.open()
        // The entries shown depend on the row just recorded: lay them out now so the placement
        // uses the menu's real height.
        if (popup.contentItem && popup.contentItem.forceLayout)
            popup.contentItem.forceLayout()
        const overlay = Overlay.overlay
        if (overlay && nav.mapToItem(overlay, px, py + popup.implicitHeight).y > overlay.height)
            popup.y = py - popup.implicitHeight
    }

    function _onRightClick(x, y) {
        if (!vm)
            return
        const p = nav.mapToItem(navList.contentItem, x, y)
        const row = navList.indexAt(p.x, p.y)
        if (row < 0) {
            openContextMenu(newLibraryMenu, x + 2, y + 2)
            return
        }
        const info = vm.navModel.rowInfoAt(row)
        if (!info || !info.nodeId)
            return
        menuFolderId = info.nodeId
        menuFolderTitle = info.title
        menuKind = info.kind
        openContextMenu(folderMenu, x + 2, y + 2)
    }

    function _importFromMenu() {
        folderMenu.close()
        if (!vm)
            return
        vm.selectNode(menuFolderId)
        if (settings && settings.shouldShowCopyrightTips("media", false))
            copyrightTipsDialog.open()
        else
            importDialog.open()
    }

    // The file dialog's result; also the entry tests use.
    function _onImportFilesChosen(urls) {
        if (!vm || !pathUtils)
            return
        const paths = pathUtils.urlsToLocalPaths(urls)
        if (paths.length > 0)
            vm.importToSelectedFolder(paths)
    }

    // A drop of file URLs on a row: imported into that node at once, or after the drag-form tips.
    function _onFilesDropped(nodeId, kind, urls) {
        if (!vm || !pathUtils || kind === defaultKind || !urls || urls.length === 0)
            return
        const paths = pathUtils.urlsToLocalPaths(urls)
        if (paths.length === 0)
            return
        if (settings && settings.shouldShowCopyrightTips("media", true)) {
            pendingDragImportNodeId = nodeId
            pendingDragImportPaths = paths
            dragCopyrightTipsDialog.open()
        } else {
            vm.importToNode(nodeId, paths)
        }
    }

    component FolderMenuRow: Rectangle {
        id: menuRow
        property string label: ""
        signal activated()
        implicitWidth: rowLabel.implicitWidth + 24
        implicitHeight: 28
        radius: 3
        color: rowMouse.containsMouse ? Qt.rgba(1, 1, 1, 0.10) : "transparent"
        Text {
            id: rowLabel
            x: 12
            anchors.verticalCenter: parent.verticalCenter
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

    component NavPopup: Popup {
        padding: 4
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside | Popup.CloseOnReleaseOutside
        background: Rectangle {
            color: Theme.tabSelectedBg
            radius: Theme.radiusSm
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.06)
        }
    }

    // Right clicks anywhere in the column; behind the list so the rows keep their cursor.
    MouseArea {
        id: rightClickArea
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: function(mouse) { nav._onRightClick(mouse.x, mouse.y) }
    }

    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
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
            required property string nodeId
            required property string title
            required property string iconName
            required property int kind
            required property bool selected
            property bool dropHovered: false

            objectName: "navRow_" + nodeId
            width: navList.width
            height: 24
            radius: 4
            color: dropHovered ? Qt.rgba(1, 1, 1, 0.16)
                : selected ? Theme.tabSelectedBg
                : rowMouse.containsMouse ? Qt.rgba(1, 1, 1, 0.10) : "transparent"

            Row {
                x: 4
                width: row.width - 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Image {
                    visible: row.iconName !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    width: 12; height: 12
                    fillMode: Image.PreserveAspectFit
                    source: nav._iconFor(row.kind, row.selected)
                }
                Text {
                    id: titleText
                    objectName: "navTitle"
                    width: parent.width - (row.iconName !== "" ? 16 : 0)
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.title
                    elide: Text.ElideRight
                    color: row.selected || rowMouse.containsMouse ? Theme.textPrimary : Theme.textTertiary
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    font.letterSpacing: -0.36
                }
            }

            ToolTip {
                visible: rowMouse.containsMouse && titleText.truncated
                delay: 400
                x: titleText.mapToItem(row, 0, 0).x - 8
                y: -height - 2
                text: row.title
            }

            MouseArea {
                id: rowMouse
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: if (nav.vm) nav.vm.selectNode(row.nodeId)
            }

            DropArea {
                anchors.fill: parent
                onEntered: function(drag) {
                    if (row.kind === nav.defaultKind || !drag.hasUrls) {
                        drag.accepted = false
                        return
                    }
                    row.dropHovered = true
                }
                onExited: row.dropHovered = false
                onDropped: function(drop) {
                    row.dropHovered = false
                    if (row.kind === nav.defaultKind || !drop.hasUrls)
                        return
                    const urls = Array.from(drop.urls)
                    drop.accept(Qt.CopyAction)
                    nav._onFilesDropped(row.nodeId, row.kind, urls)
                }
            }
        }
    }

    // The width handle: reports each move while pressed; the host owns the width.
    MouseArea {
        id: resizeHandle
        objectName: "resizeHandle"
        x: nav.width - 3
        width: 5
        height: parent.height
        z: 10
        hoverEnabled: true
        cursorShape: Qt.SplitHCursor
        onPositionChanged: function(mouse) { if (pressed) nav.widthDragRequested(mouse.x) }
        Rectangle {
            anchors.centerIn: parent
            width: 2
            height: parent.height
            radius: 1
            color: Theme.accent
            opacity: resizeHandle.pressed ? 1.0 : resizeHandle.containsMouse ? 0.6 : 0
            Behavior on opacity { NumberAnimation { duration: 100 } }
        }
    }

    NavPopup {
        id: folderMenu
        objectName: "folderMenu"
        contentItem: Column {
            id: folderColumn
            readonly property real rowWidth: {
                let w = 0
                for (let i = 0; i < children.length; ++i)
                    if (children[i].visible && children[i].implicitWidth > w)
                        w = children[i].implicitWidth
                return w
            }
            FolderMenuRow {
                objectName: "revealRow"
                width: folderColumn.rowWidth
                label: i18n.tr("media.folder.reveal")
                onActivated: {
                    folderMenu.close()
                    if (nav.vm)
                        nav.vm.showFolderInExplorer(nav.menuFolderId)
                }
            }
            FolderMenuRow {
                objectName: "importRow"
                visible: nav.menuKind !== nav.defaultKind
                width: folderColumn.rowWidth
                label: i18n.tr("media.folder.import_from_explorer")
                onActivated: nav._importFromMenu()
            }
            FolderMenuRow {
                objectName: "renameRow"
                visible: nav.menuKind === nav.customKind
                width: folderColumn.rowWidth
                label: i18n.tr("media.folder.rename")
                onActivated: {
                    folderMenu.close()
                    renameLibraryDialog.inputText = nav.menuFolderTitle
                    renameLibraryDialog.open()
                }
            }
            FolderMenuRow {
                objectName: "deleteRow"
                visible: nav.menuKind === nav.customKind
                width: folderColumn.rowWidth
                label: i18n.tr("media.folder.delete")
                onActivated: {
                    folderMenu.close()
                    deleteFolderConfirmDialog.open()
                }
            }
        }
    }

    NavPopup {
        id: newLibraryMenu
        objectName: "newLibraryMenu"
        contentItem: FolderMenuRow {
            objectName: "newLibraryRow"
            label: i18n.tr("media.folder.new_library")
            onActivated: {
                newLibraryMenu.close()
                newLibraryDialog.inputText = i18n.tr("media.folder.new_library")
                newLibraryDialog.open()
            }
        }
    }

    InputDialog {
        id: newLibraryDialog
        objectName: "newLibraryDialog"
        titleText: i18n.tr("media.folder.create_title")
        placeholderText: i18n.tr("media.folder.name_placeholder")
        okText: i18n.tr("button.done")
        cancelText: i18n.tr("button.cancel")
        acceptEnabled: inputText.trim().length > 0
        onAccepted: function(text) { if (nav.vm) nav.vm.createLibrary(text.trim()) }
    }

    InputDialog {
        id: renameLibraryDialog
        objectName: "renameLibraryDialog"
        titleText: i18n.tr("media.folder.rename")
        placeholderText: i18n.tr("media.folder.name_placeholder")
        okText: i18n.tr("button.done")
        cancelText: i18n.tr("button.cancel")
        acceptEnabled: inputText.trim().length > 0
        onAccepted: function(text) { if (nav.vm) nav.vm.renameFolder(nav.menuFolderId, text.trim()) }
    }

    AlertDialog {
        id: deleteFolderConfirmDialog
        objectName: "deleteFolderConfirmDialog"
        titleText: i18n.tr("button.are_you_sure_you_want_to_delete_it")
        okText: i18n.tr("button.delete")
        cancelText: i18n.tr("button.cancel")
        onAccepted: if (nav.vm) nav.vm.deleteFolder(nav.menuFolderId)
    }

    MediaImportTipsDialog {
        id: copyrightTipsDialog
        settings: nav.settings
        onAccepted: importDialog.open()
    }

    MediaImportTipsDialog {
        id: dragCopyrightTipsDialog
        settings: nav.settings
        onAccepted: if (nav.vm) nav.vm.importToNode(nav.pendingDragImportNodeId, nav.pendingDragImportPaths)
    }

    FileDialog {
        id: importDialog
        title: i18n.tr("media.import_title")
        fileMode: FileDialog.OpenFiles
        nameFilters: nav.vm ? nav.vm.importNameFilters() : []
        onAccepted: nav._onImportFilesChosen(selectedFiles)
    }
}
