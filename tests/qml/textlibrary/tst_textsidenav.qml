import QtQuick
import QtTest
import KX

// The Text tab's category column over the real view model (offline, then with the service's
// categories): rows in the view model's order, labels, icons, selection by click, resize drags.
Item {
    id: root
    width: 400
    height: 400

    property var vm: null

    Component {
        id: navComponent
        TextSideNav {
            width: 132
            height: 380
            vm: root.vm
        }
    }

    SignalSpy {
        id: dragSpy
        signalName: "widthDragRequested"
    }

    TestCase {
        id: testCase
        name: "TextSideNav"
        when: windowShown

        function cleanup() {
            root.vm = null;
            textFixture.destroyViewModel();
        }

        function make(online) {
            root.vm = textFixture.createViewModel(online);
            if (online)
                tryVerify(function() { return root.vm.navModel.rowCount() > 3; });
            // The choice is remembered across runs: start every case from Default.
            root.vm.selectCategory("default");
            const nav = createTemporaryObject(navComponent, root);
            verify(nav);
            dragSpy.clear();
            dragSpy.target = nav;
            return nav;
        }
        function rows(nav) {
            const list = findChild(nav, "navList");
            const out = [];
            for (let i = 0; i < list.count; ++i) {
                list.currentIndex = i;
                out.push(list.currentItem);
            }
            return out;
        }

        function test_rows_in_view_model_order() {
            const nav = make(true);
            const list = findChild(nav, "navList");
            compare(list.count, root.vm.navModel.rowCount());
            const r = rows(nav);
            const ids = r.map(function(x) { return x.categoryId; });
            compare(ids.slice(0, 3), ["default", "cover", "title"]);
            verify(ids[3].startsWith("online:"), ids.join(","));
            compare(findChild(r[0], "navLabel").text, "Default");
            compare(findChild(r[1], "navLabel").text, "Cover");
            // A service category shows its delivered name untranslated.
            compare(findChild(r[3], "navLabel").text, "Fancy");
            verify(findChild(r[0], "navIcon").source.toString().endsWith("text-default-active.svg"));
            verify(findChild(r[1], "navIcon").source.toString().endsWith("text-template-inactive.svg"),
                findChild(r[1], "navIcon").source + " " + r[1].selected + " " + r[1].hovered);
            verify(findChild(r[3], "navIcon").source.toString().endsWith("text-template-inactive.svg"));
            for (let i = 0; i < r.length; ++i)
                compare(r[i].height, 24);
        }

        function test_click_selects() {
            const nav = make(false);
            const r = rows(nav);
            compare(root.vm.selectedCategoryId, "default");
            verify(r[0].selected);
            mouseClick(r[1]);
            compare(root.vm.selectedCategoryId, "cover");
            tryVerify(function() { return r[1].selected && !r[0].selected; });
            compare(r[1].color, Theme.tabSelectedBg);
            // Clicking the selected row again changes nothing.
            mouseClick(r[1]);
            compare(root.vm.selectedCategoryId, "cover");
        }

        function test_hover_lights_a_row() {
            const nav = make(false);
            const r = rows(nav);
            const label = findChild(r[2], "navLabel");
            compare(label.color, Theme.textTertiary);
            mouseMove(r[2], 20, 12);
            tryCompare(label, "color", Theme.textPrimary);
            verify(findChild(r[2], "navIcon").source.toString().endsWith("text-template-active.svg"));
            mouseMove(nav, 60, 370);
            tryCompare(label, "color", Theme.textTertiary);
        }

        // Pointer moves while the handle is pressed are reported from the handle's left edge;
        // hovering reports nothing.
        function test_resize_drag_reports() {
            const nav = make(false);
            const handle = findChild(nav, "resizeHandle");
            compare(handle.x, nav.width - 3);
            mouseMove(handle, 2, 100);
            mouseMove(handle, 3, 110);
            compare(dragSpy.count, 0);
            mousePress(handle, 2, 100);
            verify(nav.resizing);
            mouseMove(handle, 12, 100);
            mouseMove(handle, 22, 100);
            mouseRelease(handle, 22, 100);
            verify(!nav.resizing);
            verify(dragSpy.count >= 2);
            compare(dragSpy.signalArguments[dragSpy.count - 1][0], 22);
        }

        function test_null_view_model() {
            const nav = createTemporaryObject(navComponent, root, { vm: null });
            verify(nav);
            compare(findChild(nav, "navList").count, 0);
        }
    }
}
