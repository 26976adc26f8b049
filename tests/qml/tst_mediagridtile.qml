import QtQuick
import QtQuick.Controls
import QtTest
import KX
import "mocks"

// The Media grid tile with real pointer events over a recording view model: borders and badges by
// state, clicks with modifiers, hover arming, the double click, drags with their keys, the menu.
Item {
    id: root
    width: 600
    height: 400

    MockMediaPanelVm { id: mockVm }

    Component {
        id: tileComponent
        MediaGridTile {
            x: 20; y: 20
            vm: mockVm
            index: 3
            uniqueId: "a1"
            displayName: "clip.mp4"
            thumbUrl: ""
            type: 1
            durationLabel: "1:05"
            favorite: false
            selected: false
            multiSelectActive: false
            hoverArmInterval: 200
            // The panel's forwarding of clicks.
            onTileClicked: (index, uniqueId, modifiers) => mockVm.handleTileClicked(index, uniqueId, modifiers)
        }
    }

    // Accepts only what carries the file-list key, like the timeline rows.
    DropArea {
        id: uriArea
        x: 300; y: 20; width: 200; height: 150
        keys: ["text/uri-list"]
        property var droppedKeys: []
        onDropped: function(drop) { droppedKeys = Array.from(drop.keys); drop.accept() }
    }
    DropArea {
        id: otherArea
        x: 300; y: 220; width: 200; height: 150
        keys: ["application/x-other"]
        property int drops: 0
        onDropped: function(drop) { ++drops }
    }

    TestCase {
        name: "MediaGridTile"
        when: windowShown

        function init() {
            // The pointer starts away from where tiles appear, so entering a cell is a real move.
            mouseMove(root, 590, 390)
            mockVm.reset()
            mockVm.readOnlyActive = false
            mockVm.favoriteActive = false
        }

        function makeTile(props) {
            const t = createTemporaryObject(tileComponent, root, props || {})
            verify(t)
            waitForRendering(t)
            return t
        }

        function find(t, name) { return findChild(t, name) }

        function test_states_data() {
            return [
                { tag: "plain", p: {}, border: 1, yellowCell: false, multi: false, badge: false, pill: true },
                { tag: "selected", p: { selected: true }, border: 2, yellowCell: true, multi: false, badge: false, pill: true },
                { tag: "selected in multi", p: { selected: true, multiSelectActive: true }, border: 1,
                  yellowCell: false, multi: true, badge: false, pill: true },
                { tag: "favourite photo", p: { favorite: true, type: 0, durationLabel: "" }, border: 1,
                  yellowCell: false, multi: false, badge: true, pill: false },
                { tag: "video without label", p: { durationLabel: "" }, border: 1, yellowCell: false,
                  multi: false, badge: false, pill: false },
            ]
        }

        function test_states(data) {
            const t = makeTile(data.p)
            const frame = find(t, "tileFrame")
            compare(frame.border.width, data.border)
            compare(find(t, "multiSelectBorder").visible, data.multi)
            compare(find(t, "favoriteBadge").visible, data.badge)
            compare(find(t, "durationPill").visible, data.pill)
            // Left edge of the cell, half way down: yellow exactly when some yellow border shows.
            const img = grabImage(t)
            const c = img.pixel(4 * img.width / t.width + 0.5, img.height / 2)
            const yellow = c.r > 0.9 && c.g > 0.7 && c.b < 0.1
            compare(yellow, data.yellowCell || data.multi, "left edge colour " + c)
        }

        function test_snap() {
            const t = makeTile()
            // Whole device pixels, halves rounding up: 1.5 gives 2 px at 1.0.
            compare(Theme.snapToPixels(1.5, 1.25), 1.6)
            compare(Theme.snapToPixels(1.5, 2.0), 1.5)
            compare(t.snap(1.5) * t._dpr, Math.round(1.5 * t._dpr))
        }

        function test_click_modifiers_data() {
            return [
                { tag: "plain", mods: Qt.NoModifier },
                { tag: "shift", mods: Qt.ShiftModifier },
                { tag: "ctrl", mods: Qt.ControlModifier },
            ]
        }

        function test_click_modifiers(data) {
            const t = makeTile()
            mouseClick(t, 21, 42, Qt.LeftButton, data.mods)
            tryVerify(() => mockVm.callsOf("handleTileClicked").length === 1)
            compare(mockVm.callsOf("handleTileClicked")[0].args, [3, "a1", data.mods])
            // The click shows the asset on the canvas at once, at the click's fraction of the cell.
            const hover = mockVm.callsOf("updateHoverPreview")
            compare(hover.length, 1)
            fuzzyCompare(hover[0].args[1], (21 - 4) / 76, 1e-6)
        }

        function test_hover_arms_only_after_resting() {
            const t = makeTile()
            const line = find(t, "scrubLine")
            mouseMove(t, 30, 40)
            mouseMove(t, 42, 40)
            wait(60)
            compare(mockVm.callsOf("updateHoverPreview").length, 0)
            verify(!line.visible)
            tryVerify(() => t.previewArmed)
            compare(mockVm.callsOf("updateHoverPreview").length, 1)
            fuzzyCompare(mockVm.callsOf("updateHoverPreview")[0].args[1], 38 / 76, 1e-6)
            verify(line.visible)
            mouseMove(t, 61, 40)
            compare(mockVm.callsOf("updateHoverPreview").length, 2)
            compare(line.x, Math.round(57 / 76 * 76) - 1)
            // Leaving disarms without clearing the canvas preview.
            mouseMove(root, 250, 300)
            verify(!t.previewArmed)
            verify(!line.visible)
            compare(mockVm.callsOf("clearHoverPreview").length, 0)
        }

        function test_hover_left_early_starts_nothing() {
            const t = makeTile()
            mouseMove(t, 40, 40)
            wait(50)
            mouseMove(root, 250, 300)
            wait(300)
            compare(mockVm.callsOf("updateHoverPreview").length, 0)
            verify(!t.previewArmed)
        }

        function test_photo_never_shows_scrub_line() {
            const t = makeTile({ type: 0, durationLabel: "" })
            mouseMove(t, 40, 40)
            tryVerify(() => t.previewArmed)
            verify(!find(t, "scrubLine").visible)
        }

        function dragTo(t, x, y) {
            mousePress(t, 42, 42)
            for (let i = 1; i <= 12; ++i)
                mouseMove(root, t.x + 42 + (x - t.x - 42) * i / 12, t.y + 42 + (y - t.y - 42) * i / 12)
            mouseRelease(root, x, y)
        }

        function test_drag_keys_data() {
            return [
                { tag: "single", p: {}, keys: ["text/uri-list", "file:///media/a1.mp4", "application/x-kx-media-tile"] },
                { tag: "multi in pick order", p: { multiSelectActive: true, multiSelectUniqueIds: ["b2", "a1", "nofile3"] },
                  keys: ["text/uri-list", "file:///media/b2.mp4", "file:///media/a1.mp4", "application/x-kx-media-tile"] },
                { tag: "outside the multi-selection", p: { multiSelectActive: false, multiSelectUniqueIds: ["b2", "c3"] },
                  keys: ["text/uri-list", "file:///media/a1.mp4", "application/x-kx-media-tile"] },
            ]
        }

        function test_drag_keys(data) {
            const t = makeTile(data.p)
            uriArea.droppedKeys = []
            dragTo(t, 400, 90)
            tryVerify(() => uriArea.droppedKeys.length > 0)
            compare(uriArea.droppedKeys, data.keys)
            verify(!t.dragProxy.visible)
            // The drag never selects.
            compare(mockVm.callsOf("handleTileClicked").length, 0)
        }

        function test_drag_refused_by_other_keys() {
            const t = makeTile()
            dragTo(t, 400, 300)
            wait(50)
            compare(otherArea.drops, 0)
        }

        function test_menu_and_confirmed_delete() {
            const t = makeTile({ favorite: true })
            t.openContextMenu(20, 20)
            tryVerify(() => t.cellMenu.opened)
            const fav = find(t.cellMenu.contentItem, "favoriteRow")
            verify(fav.visible)
            compare(fav.label, "Unfavorite")
            mouseClick(find(t.cellMenu.contentItem, "deleteRow"))
            tryVerify(() => t.deleteAssetConfirmDialog.opened)
            compare(mockVm.callsOf("removeAsset").length, 0)
            t.deleteAssetConfirmDialog._accept()
            compare(mockVm.callsOf("removeAsset")[0].args, ["a1"])
        }

        function test_menu_gates() {
            mockVm.readOnlyActive = true
            const t = makeTile()
            t.openContextMenu(20, 20)
            wait(30)
            verify(!t.cellMenu.visible)
            mockVm.readOnlyActive = false
            mockVm.favoriteActive = true
            t.openContextMenu(20, 20)
            tryVerify(() => t.cellMenu.opened)
            verify(!find(t.cellMenu.contentItem, "favoriteRow").visible)
            mouseClick(find(t.cellMenu.contentItem, "deleteRow"))
            tryVerify(() => t.deleteAssetConfirmDialog.opened)
            t.deleteAssetConfirmDialog._cancel()
            compare(mockVm.callsOf("removeAsset").length, 0)
        }

        function test_null_vm_is_harmless() {
            const t = makeTile({ vm: null })
            mouseClick(t, 42, 42)
            mouseMove(t, 40, 40)
            t.openContextMenu(10, 10)
            compare(t.dragKeys, ["text/uri-list", "application/x-kx-media-tile"])
        }
    }
}
