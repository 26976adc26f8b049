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

    Component {
        id: mainComponent
        Main {
            clipListModel: null
            photoListModel: null
            musicListModel: null
        }
    }
}
