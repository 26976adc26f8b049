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

    // One row per timeline track, none while the timeline view model is absent.
    function test_trackRows() {
        var window = createTemporaryObject(mainComponent, null)
        var rows = findChild(window.contentItem, "trackRows")
        verify(rows !== null)
        compare(rows.children.length, 1) // the repeater only
        var withTracks = createTemporaryObject(mainComponent, null, { timelineVM: fakeTimeline })
        var filled = findChild(withTracks.contentItem, "trackRows")
        tryCompare(filled.children, "length", 4) // three rows and the repeater
    }

    QtObject {
        id: fakeTimeline
        property int tracks: 3
    }

    // The composition root hands every view model over; those not built yet arrive as null.
    Component {
        id: mainComponent
        Main {
            shellVM: null
            editorVM: null
            previewVM: null
            timelineVM: null
            clipListModel: null
            musicListModel: null
            photoListModel: null
            resourceVM: null
            toolbarVM: null
            controlBarVM: null
            inspectorVM: null
            fadePanelVM: null
            recordPanelVM: null
            elementColorPanelVM: null
            transitionPanelVM: null
            trimPanelVM: null
            replaceTrimVM: null
            fxPanelVM: null
            zoomPanelVM: null
            cutoutPanelVM: null
            asyncTaskListModel: null
            cropVM: null
            homeVM: null
            accountVM: null
            autoCaptionVM: null
            appPreferences: null
        }
    }
}
