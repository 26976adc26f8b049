import QtQuick
import QtTest
import KX
import "mocks"

// The Media side navigation over a recording view model: selection, menus by node kind, create,
// rename and delete through their dialogs, drops on rows behind the tips, the width handle.
Item {
    id: root
    width: 600
    height: 400

    MockMediaPanelVm { id: mockVm }
    MockTipsSettings { id: tipsSettings }
    MockPathUtils { id: paths }

    Component {
        id: navComponent
        MediaSideNav {
            width: 132
            height: 300
            vm: mockVm
            settings: tipsSettings
            pathUtils: paths
        }
    }

    // A tile-like drag: keys only, no URLs.
    Rectangle {
        id: keyDrag
        width: 10; height: 10
        Drag.keys: ["text/uri-list", "file:///m/a.mp4", "application/x-kx-media-tile"]
        Drag.hotSpot.x: 5
        Drag.hotSpot.y: 5
    }

    TestCase {
        name: "MediaSideNav"
        when: windowShown

        function init() {
            mockVm.reset()
            tipsSettings.dismissed = false
            tipsSettings.dragShown = {}
            mockVm.navModel.clear()
            mockVm.navModel.append({ nodeId: "favorite", title: "Favorite", iconName: "fav", kind: 0, selected: true })
            mockVm.navModel.append({ nodeId: "default", title: "Default", iconName: "def", kind: 1, selected: false })
            mockVm.navModel.append({ nodeId: "userlib-1", title: "Trips", iconName: "folder", kind: 2, selected: false })
            mockVm.navModel.append({ nodeId: "userlib-2", title: "A very long library name that cannot fit \u05e9\u05dc\u05d5\u05dd",
                                     iconName: "folder", kind: 2, selected: false })
        }

        function make() {
            const n = createTemporaryObject(navComponent, root)
            waitForRendering(n)
            return n
        }

        function rowCentre(n, i) { return 4 + i * 26 + 12 }

        function visibleRows(menu) {
            const col = menu.contentItem
            const names = []
            for (let i = 0; i < col.children.length; ++i)
                if (col.children[i].visible)
                    names.push(col.children[i].objectName)
            return names
        }

        function test_left_click_selects() {
            const n = make()
            mouseClick(n, 60, rowCentre(n, 2))
            compare(mockVm.callsOf("selectNode")[0].args, ["userlib-1"])
        }

        function test_menu_by_kind_data() {
            return [
                { tag: "favorite", row: 0, rows: ["revealRow", "importRow"] },
                { tag: "default", row: 1, rows: ["revealRow"] },
                { tag: "user library", row: 2, rows: ["revealRow", "importRow", "renameRow", "deleteRow"] },
            ]
        }

        function test_menu_by_kind(data) {
            const n = make()
            mouseClick(n, 60, rowCentre(n, data.row), Qt.RightButton)
            tryVerify(() => n.folderMenu.opened)
            compare(visibleRows(n.folderMenu), data.rows)
            // A right click never selects.
            compare(mockVm.callsOf("selectNode").length, 0)
            // Every entry spans the widest one.
            const col = n.folderMenu.contentItem
            for (let i = 0; i < col.children.length; ++i)
                if (col.children[i].visible)
                    compare(col.children[i].width, col.rowWidth)
            n.folderMenu.close()
        }

        function test_blank_space_offers_new_library_data() {
            return [{ tag: "margin", y: 2 }, { tag: "gap", y: 4 + 24 + 1 }, { tag: "below rows", y: 250 }]
        }

        function test_blank_space_offers_new_library(data) {
            const n = make()
            mouseClick(n, 60, data.y, Qt.RightButton)
            tryVerify(() => n.newLibraryMenu.opened)
            verify(!n.folderMenu.visible)
            n.newLibraryMenu.close()
        }

        function test_menu_opens_above_near_the_window_bottom() {
            const n = createTemporaryObject(navComponent, root, { height: 398 })
            waitForRendering(n)
            mouseClick(n, 60, 390, Qt.RightButton)
            tryVerify(() => n.newLibraryMenu.opened)
            compare(n.newLibraryMenu.y, 392 - n.newLibraryMenu.implicitHeight)
            n.newLibraryMenu.close()
            mouseClick(n, 60, rowCentre(n, 2), Qt.RightButton)
            tryVerify(() => n.folderMenu.opened)
            compare(n.folderMenu.y, rowCentre(n, 2) + 2)
            compare(n.folderMenu.x, 62)
            n.folderMenu.close()
        }

        function test_create_with_suggested_and_blank_names() {
            const n = make()
            mouseClick(n, 60, 250, Qt.RightButton)
            tryVerify(() => n.newLibraryMenu.opened)
            mouseClick(findChild(n.newLibraryMenu.contentItem.parent, "newLibraryRow") || n.newLibraryMenu.contentItem)
            tryVerify(() => n.newLibraryDialog.opened)
            compare(n.newLibraryDialog.inputText, "New Library")
            n.newLibraryDialog.inputText = "   "
            verify(!n.newLibraryDialog.acceptEnabled)
            n.newLibraryDialog.submit()
            compare(mockVm.callsOf("createLibrary").length, 0)
            n.newLibraryDialog.inputText = "  Summer  "
            n.newLibraryDialog.submit()
            compare(mockVm.callsOf("createLibrary")[0].args, ["Summer"])
        }

        function test_rename_and_delete_work_on_the_menu_row() {
            const n = make()
            mouseClick(n, 60, rowCentre(n, 2), Qt.RightButton)
            tryVerify(() => n.folderMenu.opened)
            const rr = findChild(n.folderMenu.contentItem, "renameRow")
            mouseClick(rr)
            tryVerify(() => n.renameLibraryDialog.opened)
            compare(n.renameLibraryDialog.inputText, "Trips")
            n.renameLibraryDialog.inputText = " Travel "
            n.renameLibraryDialog.submit()
            compare(mockVm.callsOf("renameFolder")[0].args, ["userlib-1", "Travel"])
            tryVerify(() => !n.renameLibraryDialog.visible)

            mouseClick(n, 60, rowCentre(n, 3), Qt.RightButton)
            tryVerify(() => n.folderMenu.opened)
            mouseClick(findChild(n.folderMenu.contentItem, "deleteRow"))
            tryVerify(() => n.deleteFolderConfirmDialog.opened)
            n.deleteFolderConfirmDialog._cancel()
            compare(mockVm.callsOf("deleteFolder").length, 0)
            n.deleteFolderConfirmDialog.open()
            n.deleteFolderConfirmDialog._accept()
            compare(mockVm.callsOf("deleteFolder")[0].args, ["userlib-2"])
        }

        function test_menu_import_selects_then_asks_for_tips() {
            const n = make()
            mouseClick(n, 60, rowCentre(n, 0), Qt.RightButton)
            tryVerify(() => n.folderMenu.opened)
            mouseClick(findChild(n.folderMenu.contentItem, "importRow"))
            compare(mockVm.callsOf("selectNode")[0].args, ["favorite"])
            tryVerify(() => n.copyrightTipsDialog.opened)
            n.copyrightTipsDialog.close()
            n._onImportFilesChosen(["file:///d/x.png"])
            compare(mockVm.callsOf("importToSelectedFolder")[0].args, [["/d/x.png"]])
        }

        function test_drops_on_rows() {
            const n = make()
            // The Default library refuses drops.
            n._onFilesDropped("default", 1, ["file:///d/a.mp4"])
            verify(!n.dragCopyrightTipsDialog.opened)
            // The first drop of the run shows the tips and holds the files until OK.
            n._onFilesDropped("userlib-1", 2, ["file:///d/a.mp4", "file:///d/b.png"])
            tryVerify(() => n.dragCopyrightTipsDialog.opened)
            compare(mockVm.callsOf("importToNode").length, 0)
            n.dragCopyrightTipsDialog._accept()
            compare(mockVm.callsOf("importToNode")[0].args, ["userlib-1", ["/d/a.mp4", "/d/b.png"]])
            // Later drops import at once, and never change the selection.
            n._onFilesDropped("favorite", 0, ["file:///d/c.mp4"])
            compare(mockVm.callsOf("importToNode")[1].args, ["favorite", ["/d/c.mp4"]])
            compare(mockVm.callsOf("selectNode").length, 0)
        }

        function test_tile_drag_leaves_rows_unmarked() {
            const n = make()
            const row = findChild(n, "navRow_userlib-1")
            verify(row)
            const p = row.mapToItem(root, 30, 12)
            keyDrag.x = p.x - 5
            keyDrag.y = p.y - 5
            keyDrag.Drag.active = true
            verify(!row.dropHovered)
            keyDrag.Drag.drop()
            keyDrag.Drag.active = false
            compare(mockVm.callsOf("importToNode").length, 0)
        }

        function test_width_handle_reports_moves_while_pressed() {
            const n = make()
            const deltas = []
            n.widthDragRequested.connect(d => deltas.push(d))
            const handle = findChild(n, "resizeHandle")
            mouseMove(handle, 2, 100)
            mousePress(handle, 2, 100)
            verify(n.resizing)
            compare(deltas.length, 0)
            mouseMove(handle, 12, 100)
            mouseRelease(handle, 12, 100)
            verify(!n.resizing)
            compare(deltas.length, 1)
            compare(deltas[0], 12)
        }

        function test_only_long_titles_are_elided() {
            const n = make()
            const row = findChild(n, "navRow_userlib-2")
            verify(row)
            verify(findChild(row, "navTitle").truncated)
            verify(!findChild(findChild(n, "navRow_userlib-1"), "navTitle").truncated)
        }

        function test_null_vm_is_harmless() {
            const n = createTemporaryObject(navComponent, root, { vm: null })
            mouseClick(n, 60, 100, Qt.RightButton)
            n._onFilesDropped("favorite", 0, ["file:///a.mp4"])
            n._onImportFilesChosen(["file:///a.mp4"])
            compare(n.navList.count, 0)
        }
    }
}
