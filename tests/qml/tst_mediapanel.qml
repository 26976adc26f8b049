import QtQuick
import QtTest
import KX
import "mocks"

// The Media panel over a recording view model: rubber-band order, blank taps, right-click routing,
// the batch delete, desktop drops with audio re-routing and the tips, the name-taken toast.
Item {
    id: root
    width: 600
    height: 400

    MockMediaPanelVm { id: mockVm }
    MockTipsSettings { id: tipsSettings }
    MockPathUtils { id: paths }

    Component {
        id: panelComponent
        MediaPanel {
            anchors.fill: parent
            vm: mockVm
            sideNavWidth: 132
            settings: tipsSettings
            pathUtils: paths
            toastDuration: 200
        }
    }

    SignalSpy { id: audioSpy; signalName: "audioOnlyFilesDropped" }

    TestCase {
        name: "MediaPanel"
        when: windowShown

        function init() {
            mockVm.reset()
            mockVm.readOnlyActive = false
            mockVm.importVisible = true
            mockVm.gridModel.multiSelection = []
            tipsSettings.dismissed = false
            tipsSettings.dragShown = {}
            mockVm.navModel.clear()
            mockVm.gridModel.clear()
            for (let i = 0; i < 10; ++i)
                mockVm.gridModel.append({ uniqueId: "id" + i, displayName: "f" + i + ".mp4", thumbUrl: "", type: 1,
                                          durationLabel: "0:0" + i, favorite: false, selected: false,
                                          multiSelectActive: false })
        }

        function make() {
            const p = createTemporaryObject(panelComponent, root)
            waitForRendering(p)
            tryVerify(() => p.grid.count === 10)
            audioSpy.clear()
            audioSpy.target = p
            return p
        }

        function gridPoint(p, x, y) { return p.grid.mapToItem(root, x, y) }

        function test_band_selects_in_row_order() {
            const p = make()
            // Five columns of 84 px: the strip right of them is blank.
            const cols = Math.floor(p.grid.width / 84)
            verify(cols >= 3)
            const blankX = cols * 84 + 10
            verify(blankX < p.grid.width)
            const start = gridPoint(p, blankX, 120)
            const end = gridPoint(p, (cols - 2) * 84 + 40, 30)
            mousePress(root, start.x, start.y)
            for (let i = 1; i <= 8; ++i)
                mouseMove(root, start.x + (end.x - start.x) * i / 8, start.y + (end.y - start.y) * i / 8)
            verify(p.band.active)
            mouseRelease(root, end.x, end.y)
            verify(!p.band.active)
            const calls = mockVm.callsOf("setMultiSelection")
            verify(calls.length > 0)
            const expected = []
            for (const r of [0, 1])
                for (let c = cols - 2; c < cols; ++c)
                    expected.push("id" + (r * cols + c))
            compare(calls[calls.length - 1].args[0], expected)
            // The band starts by clearing; a real band is no blank tap.
            compare(mockVm.callsOf("clearMultiSelection").length, 1)
            compare(mockVm.callsOf("selectRow").length, 0)
        }

        function test_blank_tap_clears_selections() {
            const p = make()
            const pt = gridPoint(p, p.grid.width - 20, 300)
            mouseClick(root, pt.x, pt.y)
            compare(mockVm.callsOf("selectRow")[0].args, [""])
            compare(mockVm.callsOf("clearMultiSelection").length, 2)
        }

        function test_press_on_tile_reaches_the_tile() {
            const p = make()
            const pt = gridPoint(p, 84 + 42, 42)
            mouseClick(root, pt.x, pt.y)
            tryVerify(() => mockVm.callsOf("handleTileClicked").length === 1)
            compare(mockVm.callsOf("handleTileClicked")[0].args, [1, "id1", Qt.NoModifier])
            verify(!p.band.active)
        }

        function test_read_only_disables_band_and_drops() {
            mockVm.readOnlyActive = true
            const p = make()
            verify(!p.band.enabled)
            p._onFilesDropped(["file:///d/a.mp4"])
            verify(!p.dragCopyrightTipsDialog.opened)
            compare(mockVm.callsOf("importToSelectedFolder").length, 0)
        }

        function test_right_click_routing() {
            const p = make()
            // Blank space: the import menu.
            const blank = gridPoint(p, p.grid.width - 4, 300)
            mouseClick(root, blank.x, blank.y, Qt.RightButton)
            tryVerify(() => p.blankMenu.opened)
            p.blankMenu.close()
            // A tile of a multi-selection of two: the batch menu, keeping the selection.
            mockVm.gridModel.multiSelection = ["id2", "id0"]
            mockVm.reset()
            const t0 = gridPoint(p, 42, 42)
            mouseClick(root, t0.x, t0.y, Qt.RightButton)
            tryVerify(() => p.batchMenu.opened)
            compare(mockVm.callsOf("clearMultiSelection").length, 0)
            // Batch delete: a copy of the ids, taken before the selection is cleared.
            mouseClick(findChild(p.batchMenu.contentItem.parent, "batchDeleteRow") || p.batchMenu.contentItem)
            tryVerify(() => p.batchDeleteConfirmDialog.opened)
            p.batchDeleteConfirmDialog._accept()
            const fns = mockVm.calls.map(c => c.fn)
            compare(fns.slice(-2), ["clearMultiSelection", "removeAssets"])
            compare(mockVm.callsOf("removeAssets")[0].args, [["id2", "id0"]])
            // Any other tile: the selection is cleared and the tile's own menu opens.
            tryVerify(() => !p.batchDeleteConfirmDialog.visible)
            const t3 = gridPoint(p, 3 * 84 + 42, 42)
            mouseClick(root, t3.x, t3.y, Qt.RightButton)
            tryVerify(() => p.grid.itemAtIndex(3).cellMenu.opened)
            p.grid.itemAtIndex(3).cellMenu.close()
        }

        function test_blank_right_click_without_import_does_nothing() {
            mockVm.importVisible = false
            const p = make()
            const blank = gridPoint(p, p.grid.width - 4, 300)
            mouseClick(root, blank.x, blank.y, Qt.RightButton)
            wait(30)
            verify(!p.blankMenu.visible)
        }

        function test_desktop_drops() {
            const p = make()
            // Mixed: the audio file goes to the Audio tab, the rest waits for the tips.
            p._onFilesDropped(["file:///d/song.MP3", "file:///d/a.mp4", "file:///d/b.png"])
            compare(audioSpy.count, 1)
            compare(audioSpy.signalArguments[0][0], ["/d/song.MP3"])
            tryVerify(() => p.dragCopyrightTipsDialog.opened)
            compare(mockVm.callsOf("importToSelectedFolder").length, 0)
            p.dragCopyrightTipsDialog._accept()
            compare(mockVm.callsOf("importToSelectedFolder")[0].args, [["/d/a.mp4", "/d/b.png"]])
            // The tips show at most once per run for drops.
            p._onFilesDropped(["file:///d/c.mp4"])
            compare(mockVm.callsOf("importToSelectedFolder")[1].args, [["/d/c.mp4"]])
            // Audio alone: re-routed, nothing imported here.
            p._onFilesDropped(["file:///d/x.wav"])
            compare(audioSpy.count, 2)
            compare(mockVm.callsOf("importToSelectedFolder").length, 2)
        }

        // Real desktop drags (mime data with URLs) onto the grid and onto side-navigation rows.
        function test_desktop_drag_events() {
            tipsSettings.dismissed = true
            const p = make()
            mockVm.navModel.append({ nodeId: "favorite", title: "Favorite", iconName: "f", kind: 0, selected: true })
            mockVm.navModel.append({ nodeId: "default", title: "Default", iconName: "d", kind: 1, selected: false })
            mockVm.navModel.append({ nodeId: "userlib-1", title: "Trips", iconName: "u", kind: 2, selected: false })
            waitForRendering(p)
            verify(mediaFixture.desktopDrop(p.grid, 100, 100, ["file:///d/a.mp4", "file:///d/s.mp3"]))
            compare(mockVm.callsOf("importToSelectedFolder")[0].args, [["/d/a.mp4"]])
            compare(audioSpy.count, 1)
            verify(!p.dropHighlight.visible)
            // Rows: a user library takes the files, the Default library refuses them.
            const user = findChild(p.sideNav, "navRow_userlib-1")
            verify(mediaFixture.desktopDrop(user, 20, 12, ["file:///d/b.png"]))
            compare(mockVm.callsOf("importToNode")[0].args, ["userlib-1", ["/d/b.png"]])
            verify(!user.dropHovered)
            verify(!mediaFixture.desktopDrop(findChild(p.sideNav, "navRow_default"), 20, 12, ["file:///d/c.png"]))
            compare(mockVm.callsOf("importToNode").length, 1)
            compare(mockVm.callsOf("selectNode").length, 0)
            // A read-only library refuses drops on the grid.
            mockVm.readOnlyActive = true
            verify(!mediaFixture.desktopDrop(p.grid, 100, 100, ["file:///d/d.mp4"]))
            compare(mockVm.callsOf("importToSelectedFolder").length, 1)
        }

        function test_name_conflict_toast() {
            const p = make()
            verify(!p.mediaToast.visible)
            mockVm.nameConflict()
            verify(p.mediaToast.visible)
            compare(p.mediaToast.text, "Folder name has already been taken.")
            tryVerify(() => !p.mediaToast.visible, 1000)
        }

        function test_relays() {
            const p = make()
            let expands = 0
            p.expandPreviewRequested.connect(() => ++expands)
            mockVm.expandPreviewRequested()
            compare(expands, 1)
            const deltas = []
            p.sideNavWidthDragRequested.connect(d => deltas.push(d))
            p.sideNav.widthDragRequested(7)
            compare(deltas, [7])
        }

        function test_empty_library() {
            mockVm.gridModel.clear()
            const p = createTemporaryObject(panelComponent, root)
            waitForRendering(p)
            verify(findChild(p, "mediaEmptyState").visible)
            verify(findChild(p, "mediaEmptyGlyph").visible)
            mockVm.importVisible = false
            verify(!findChild(p, "mediaEmptyGlyph").visible)
        }

        function test_null_vm_is_harmless() {
            const p = createTemporaryObject(panelComponent, root, { vm: null })
            waitForRendering(p)
            p._onFilesDropped(["file:///a.mp4"])
            p._onImportFilesChosen(["file:///a.mp4"])
            p._batchDelete()
            mouseClick(root, 400, 300, Qt.RightButton)
            compare(p.grid.count, 0)
        }
    }
}
