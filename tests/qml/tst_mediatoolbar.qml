import QtQuick
import QtTest
import KX
import "mocks"

// The Media toolbar over a recording view model: filter, sort, a debounced search, the Import pill
// with its tips gate and the picker's result.
Item {
    id: root
    width: 500
    height: 100

    MockMediaPanelVm { id: mockVm }
    MockTipsSettings { id: tipsSettings }
    MockPathUtils { id: paths }

    Component {
        id: toolbarComponent
        MediaToolbar {
            width: 480
            vm: mockVm
            settings: tipsSettings
            pathUtils: paths
            searchDebounceInterval: 150
        }
    }

    TestCase {
        name: "MediaToolbar"
        when: windowShown

        function init() {
            mockVm.reset()
            mockVm.typeFilter = 0
            mockVm.sortAscending = false
            mockVm.importVisible = true
            tipsSettings.dismissed = false
        }

        function make() {
            const t = createTemporaryObject(toolbarComponent, root)
            waitForRendering(t)
            return t
        }

        function test_filter_writes_the_value_data() {
            return [{ tag: "photo", v: 1 }, { tag: "video", v: 2 }, { tag: "all again", v: 0 }]
        }

        function test_filter_writes_the_value(data) {
            const t = make()
            mockVm.typeFilter = 2
            mouseClick(findChild(t, "filter_" + data.v))
            compare(mockVm.typeFilter, data.v)
        }

        function test_sort_flips_and_icon_follows() {
            const t = make()
            const button = findChild(t, "sortButton")
            verify(String(button.source).endsWith("sort-descending.svg"))
            mouseClick(button)
            compare(mockVm.callsOf("toggleSortDirection").length, 1)
            verify(mockVm.sortAscending)
            verify(String(button.source).endsWith("sort-ascending.svg"))
        }

        function test_search_is_debounced_to_one_call() {
            const t = make()
            mouseClick(findChild(t, "searchButton"))
            verify(t.searchExpanded)
            tryVerify(() => t.searchField.activeFocus)
            keyClick(Qt.Key_C)
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_T)
            compare(mockVm.callsOf("setSearchText").length, 0)
            tryVerify(() => mockVm.callsOf("setSearchText").length === 1)
            compare(mockVm.callsOf("setSearchText")[0].args, ["cat"])
            wait(250)
            compare(mockVm.callsOf("setSearchText").length, 1)
            // Closing the field sends the empty text at once.
            mouseClick(findChild(t, "searchButton"))
            compare(mockVm.callsOf("setSearchText").length, 2)
            compare(mockVm.callsOf("setSearchText")[1].args, [""])
        }

        function test_import_pill_follows_the_view_model() {
            const t = make()
            const pill = findChild(t, "importPill")
            verify(pill.visible)
            mockVm.importVisible = false
            verify(!pill.visible)
            // Search, sort and filter stay available.
            verify(findChild(t, "sortButton").visible)
            verify(findChild(t, "filter_1").visible)
        }

        function test_import_goes_through_the_tips_first() {
            const t = make()
            mouseClick(findChild(t, "importPill"))
            tryVerify(() => t.copyrightTipsDialog.opened)
            t.copyrightTipsDialog.close()
            // The picker's result reaches the selected library as local paths.
            t._onImportFilesChosen(["file:///home/me/a%20b.mp4", "file:///home/me/c.png"])
            compare(mockVm.callsOf("importToSelectedFolder")[0].args, [["/home/me/a b.mp4", "/home/me/c.png"]])
            t._onImportFilesChosen([])
            compare(mockVm.callsOf("importToSelectedFolder").length, 1)
        }

        function test_null_vm_is_harmless() {
            const t = createTemporaryObject(toolbarComponent, root, { vm: null })
            t.setFilter(1)
            t._onImportFilesChosen(["file:///x.mp4"])
            t.closeSearch()
            verify(!findChild(t, "importPill").visible)
        }
    }
}
