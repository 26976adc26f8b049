import QtQuick
import QtTest
import KX
import "mocks"

// The Media panel over the real view model, in fresh user folders with the colour blocks as the
// Default library: tiles follow the model's selection rules, libraries made through the view model
// show in the side navigation, a taken name brings the toast, tile drags carry real file URLs.
Item {
    id: root
    width: 700
    height: 450

    MockTipsSettings { id: tipsSettings }
    MockPathUtils { id: paths }

    Component {
        id: panelComponent
        MediaPanel {
            anchors.fill: parent
            sideNavWidth: 132
            settings: tipsSettings
            pathUtils: paths
        }
    }

    DropArea {
        id: uriArea
        x: 0; y: 380; width: 700; height: 70
        keys: ["text/uri-list"]
        property var droppedKeys: []
        onDropped: function(drop) { droppedKeys = Array.from(drop.keys); drop.accept() }
    }

    TestCase {
        name: "MediaPanelReal"
        when: windowShown

        property var vm: null
        property var panel: null

        function init() {
            vm = mediaFixture.createViewModel()
            vm.selectNode("default")
            panel = createTemporaryObject(panelComponent, root, { vm: vm })
            waitForRendering(panel)
            tryVerify(() => panel.grid.count === 10)
        }

        function cleanup() {
            panel.destroy()
            panel = null
            wait(0)
            mediaFixture.reset()
        }

        function tileCentre(i) {
            const cols = Math.floor(panel.grid.width / 84)
            return panel.grid.mapToItem(root, (i % cols) * 84 + 42, Math.floor(i / cols) * 84 + 42)
        }

        function click(i, mods) {
            const p = tileCentre(i)
            mouseClick(root, p.x, p.y, Qt.LeftButton, mods || Qt.NoModifier)
        }

        function test_default_library_is_read_only() {
            verify(!panel.band.enabled)
            verify(!findChild(panel, "importPill").visible)
        }

        function test_tiles_follow_the_selection_rules() {
            click(2)
            tryVerify(() => panel.grid.itemAtIndex(2).selected)
            verify(panel.grid.itemAtIndex(2).showSingleSelectBorder)
            click(5, Qt.ControlModifier)
            tryCompare(vm.gridModel, "multiSelection", [vm.gridModel.uniqueIdAt(2), vm.gridModel.uniqueIdAt(5)])
            verify(panel.grid.itemAtIndex(2).multiSelectActive)
            verify(panel.grid.itemAtIndex(5).multiSelectActive)
            verify(!panel.grid.itemAtIndex(5).showSingleSelectBorder)
            click(5, Qt.ControlModifier)
            tryCompare(vm.gridModel, "multiSelection", [vm.gridModel.uniqueIdAt(2)])
            tryVerify(() => panel.grid.itemAtIndex(2).selected)
            // Every click shows the clicked asset on the canvas.
            compare(mediaFixture.hoverCount(), 3)
        }

        function test_libraries_and_name_conflict() {
            const rows = vm.navModel.rowCount()
            vm.createLibrary("Trips")
            tryVerify(() => vm.navModel.rowCount() === rows + 1)
            verify(vm.selectedNodeId.startsWith("userlib-"))
            tryCompare(panel.grid, "count", 0)
            verify(findChild(panel, "mediaEmptyGlyph").visible)
            verify(panel.band.enabled)
            verify(!panel.mediaToast.visible)
            vm.createLibrary("trips")
            verify(panel.mediaToast.visible)
            compare(vm.navModel.rowCount(), rows + 1)
        }

        function test_tile_drag_carries_the_file_url() {
            const p = tileCentre(1)
            mousePress(root, p.x, p.y)
            for (let i = 1; i <= 12; ++i)
                mouseMove(root, p.x, p.y + (410 - p.y) * i / 12)
            mouseRelease(root, p.x, 410)
            tryVerify(() => uriArea.droppedKeys.length === 3)
            compare(uriArea.droppedKeys[0], "text/uri-list")
            compare(uriArea.droppedKeys[1], vm.assetFileUrl(vm.gridModel.uniqueIdAt(1)))
            verify(uriArea.droppedKeys[1].startsWith("file:"))
            compare(uriArea.droppedKeys[2], "application/x-kx-media-tile")
        }
    }
}
