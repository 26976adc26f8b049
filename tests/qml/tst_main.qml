import QtQuick
import QtTest
import KX

TestCase {
    name: "MainWindow"

    function test_windowTitle() {
        var window = createTemporaryObject(mainComponent, null)
        verify(window !== null, "Main could not be created")
        compare(window.title, "KX Editor")
        verify(window.visible)
    }

    // The window styles itself from the theme and hands its screen's pixel ratio to it.
    function test_themeFromWindow() {
        var window = createTemporaryObject(mainComponent, null)
        verify(Qt.colorEqual(window.color, Theme.bgPrimary))
        compare(window.font.family, Theme.fontFamily)
        var ratio = Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1.0
        tryCompare(Theme, "dpr", ratio)
    }

    // With no batch running the import progress dialog stays hidden.
    function test_importDialogMounted() {
        var window = createTemporaryObject(mainComponent, null)
        var dialogs = []
        var lists = [window.data, window.contentItem.data]
        for (var l = 0; l < lists.length; ++l) {
            for (var i = 0; i < lists[l].length; ++i) {
                if (lists[l][i].objectName === "mediaImportProgressDialog" && dialogs.indexOf(lists[l][i]) < 0)
                    dialogs.push(lists[l][i])
            }
        }
        compare(dialogs.length, 1)
        verify(!dialogs[0].visible)
    }

    Component {
        id: mainComponent
        Main {
            clipListModel: null
            photoListModel: null
            musicListModel: null
            timelineVM: null
        }
    }
}
