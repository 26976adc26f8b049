import QtQuick
import QtTest
import KX

// The Text tab over the real view model (built-in catalogue, scripted service): cell layouts, taps
// that insert, drags whose keys template drop areas accept and others refuse, the empty label and
// the download failure toast.
Item {
    id: root
    width: 900
    height: 500

    property var vm: null
    property var templateDropKeys: []
    property int templateDrops: 0
    property int otherEnters: 0

    Component {
        id: panelComponent
        TextPanel {
            width: 520
            height: 460
            vm: root.vm
            sideNavWidth: 132
        }
    }

    // Stand-ins for the preview's and the text track's drop areas, and a row that takes other drags.
    DropArea {
        id: templateDrop
        objectName: "templateDrop"
        x: 560
        y: 20
        width: 300
        height: 200
        keys: ["application/x-kx-titletemplate"]
        onDropped: (drop) => {
            root.templateDropKeys = drop.keys.slice();
            ++root.templateDrops;
            drop.accept();
        }
    }
    DropArea {
        id: otherDrop
        x: 560
        y: 260
        width: 300
        height: 200
        keys: ["text/uri-list"]
        onEntered: ++root.otherEnters
    }

    SignalSpy {
        id: widthSpy
        signalName: "sideNavWidthDragRequested"
    }

    TestCase {
        id: testCase
        name: "TextPanel"
        when: windowShown

        function cleanup() {
            root.vm = null;
            textFixture.destroyViewModel();
        }

        function make(online) {
            root.vm = textFixture.createViewModel(online);
            if (online)
                tryVerify(function() { return root.vm.navModel.rowCount() > 3; });
            root.vm.selectCategory("default");
            root.templateDropKeys = [];
            root.templateDrops = 0;
            root.otherEnters = 0;
            const panel = createTemporaryObject(panelComponent, root);
            verify(panel);
            widthSpy.clear();
            widthSpy.target = panel;
            return panel;
        }
        function grid(panel) { return findChild(panel, "templateGrid"); }
        function tileAt(panel, i) {
            const g = grid(panel);
            g.positionViewAtIndex(i, GridView.Contain);
            waitForItemPolished(g);
            tryVerify(function() { return g.itemAtIndex(i) !== null; });
            const t = g.itemAtIndex(i);
            verify(t, "tile " + i);
            return t;
        }

        function test_cell_layouts_data() {
            return [
                { tag: "default", category: "default", width: 0, cellW: 84, cellH: 84 },
                { tag: "cover", category: "cover", width: 0, cellW: 168, cellH: 95 },
                { tag: "online 500", category: "online:c1", width: 500, cellW: 250, cellH: 250 },
                { tag: "online 540", category: "online:c1", width: 540, cellW: 180, cellH: 180 },
                { tag: "online 160", category: "online:c1", width: 160, cellW: 84, cellH: 84 },
            ];
        }
        function test_cell_layouts(data) {
            const panel = make(true);
            if (data.width > 0)
                panel.width = panel.sideNavWidth + 2 + 16 + data.width;
            root.vm.selectCategory(data.category);
            const g = grid(panel);
            if (data.width > 0)
                compare(g.width, data.width);
            compare(g.cellWidth, data.cellW);
            compare(g.cellHeight, data.cellH);
            if (g.count > 0) {
                const t = tileAt(panel, 0);
                compare(t.width, data.cellW);
                compare(t.height, data.cellH);
            }
        }

        // A tap inserts the tile's row and clears the selection as any library chrome does.
        function test_tap_inserts_the_row() {
            const panel = make(false);
            const g = grid(panel);
            verify(g.count > 1);
            const before = EditorSession.chromeClears();
            mouseClick(tileAt(panel, 1));
            tryVerify(function() { return textFixture.textInsertCount() === 1; });
            compare(EditorSession.chromeClears(), before + 1);
            // A tap between the tiles clears the selection and inserts nothing.
            root.vm.selectCategory("title");
            mouseClick(g, g.width - 4, g.height - 4);
            compare(EditorSession.chromeClears(), before + 2);
            compare(textFixture.textInsertCount(), 1);
        }

        function test_tapped_template_is_inserted() {
            const panel = make(false);
            root.vm.selectCategory("cover");
            const t = tileAt(panel, 0);
            compare(t.md5, "b1");
            mouseClick(t);
            compare(textFixture.textInsertCount(), 1);
            compare(textFixture.lastTextInsert().md5, "b1");
        }

        function dragTile(tile, target, tx, ty) {
            const from = tile.mapToItem(root, tile.width / 2, tile.height / 2);
            mousePress(root, from.x, from.y);
            const steps = 12;
            for (let i = 1; i <= steps; ++i)
                mouseMove(root, from.x + (tx - from.x) * i / steps, from.y + (ty - from.y) * i / steps);
            mouseRelease(root, tx, ty);
        }

        function test_drag_keys_data() {
            return [
                { tag: "preset onto a template drop area", category: "default", index: 0, x: 700, y: 100,
                  key: "default:", dropped: true },
                { tag: "template onto a template drop area", category: "cover", index: 0, x: 700, y: 100,
                  key: "b1", dropped: true },
                { tag: "preset onto another row", category: "default", index: 0, x: 700, y: 360, key: "",
                  dropped: false },
                { tag: "template onto the tab itself", category: "cover", index: 0, x: 60, y: 300, key: "",
                  dropped: false },
            ];
        }
        function test_drag_keys(data) {
            const panel = make(false);
            root.vm.selectCategory(data.category);
            const tile = tileAt(panel, data.index);
            const proxy = findChild(panel.Window.contentItem, "textDragProxy");
            verify(proxy);
            dragTile(tile, root, data.x, data.y);
            compare(root.templateDrops, data.dropped ? 1 : 0);
            compare(root.otherEnters, 0);
            verify(!proxy.visible);
            if (data.dropped) {
                compare(root.templateDropKeys.length, 2);
                compare(root.templateDropKeys[0], "application/x-kx-titletemplate");
                const expected = data.key === "default:" ? "default:" + tile.styleType : data.key;
                compare(root.templateDropKeys[1], expected);
                compare(proxy.width, tile.width);
            }
            // A drag is not a tap.
            compare(textFixture.textInsertCount(), 0);
        }

        // The grid resets under a drag in progress: the drag ends with the tile, nothing is dropped.
        function test_grid_reset_during_drag() {
            const panel = make(false);
            const tile = tileAt(panel, 0);
            const proxy = findChild(panel.Window.contentItem, "textDragProxy");
            const from = tile.mapToItem(root, tile.width / 2, tile.height / 2);
            mousePress(root, from.x, from.y);
            for (let i = 1; i <= 8; ++i)
                mouseMove(root, from.x + i * 30, from.y);
            verify(proxy.visible);
            root.vm.selectCategory("cover");
            waitForItemPolished(grid(panel));
            tryCompare(proxy, "visible", false);
            mouseMove(root, 700, 100);
            mouseRelease(root, 700, 100);
            compare(root.templateDrops, 0);
            compare(textFixture.textInsertCount(), 0);
        }

        // A server template that is not installed cannot be dragged; a tap downloads it, and a
        // failed download shows the toast.
        function test_failed_download_shows_toast() {
            const panel = make(true);
            root.vm.selectCategory("online:c1");
            const g = grid(panel);
            tryVerify(function() { return g.count === 3; });
            const tile = tileAt(panel, 0);
            verify(tile.needsDownload);
            dragTile(tile, root, 700, 100);
            compare(root.templateDrops, 0);
            compare(textFixture.userInstalls(), 0);
            mouseClick(tile);
            const installs = textFixture.userInstalls();
            verify(installs >= 1);
            tryVerify(function() { return g.itemAtIndex(0).downloading; });
            // Further taps while downloading do nothing.
            mouseClick(g.itemAtIndex(0));
            compare(textFixture.userInstalls(), installs);
            // A category switch during the download, then the failure.
            root.vm.selectCategory("default");
            textFixture.finishDownload("on1", false);
            const toast = findChild(panel.Window.contentItem, "textToast");
            tryCompare(toast, "visible", true);
            compare(toast.text, "Couldn't download this template");
            tryCompare(toast, "visible", false, 4000);
            // Retried: this time it arrives and is inserted.
            root.vm.selectCategory("online:c1");
            mouseClick(tileAt(panel, 0));
            verify(textFixture.userInstalls() > installs);
            textFixture.finishDownload("on1", true);
            tryVerify(function() { return textFixture.textInsertCount() === 1; });
            compare(textFixture.lastTextInsert().md5, "on1");
        }

        function test_empty_category_shows_label() {
            root.vm = textFixture.createViewModelWithEmptyCategory();
            root.vm.selectCategory("default");
            const panel = createTemporaryObject(panelComponent, root);
            const label = findChild(panel, "emptyLabel");
            verify(!label.visible);
            root.vm.selectCategory("memo");
            tryCompare(label, "visible", true);
            compare(label.text, "No templates");
            // Centred on the whole tab, not on the grid.
            const c = label.mapToItem(panel, label.width / 2, label.height / 2);
            fuzzyCompare(c.x, panel.width / 2, 1);
        }

        function test_side_nav_width_drag_is_passed_on() {
            const panel = make(false);
            const handle = findChild(panel, "resizeHandle");
            mousePress(handle, 2, 50);
            mouseMove(handle, 10, 50);
            mouseRelease(handle, 10, 50);
            verify(widthSpy.count >= 1);
            compare(widthSpy.signalArguments[widthSpy.count - 1][0], 10);
        }

        function test_null_view_model() {
            const panel = createTemporaryObject(panelComponent, root, { vm: null });
            verify(panel);
            compare(grid(panel).count, 0);
        }
    }
}
