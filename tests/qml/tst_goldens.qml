import QtQuick
import QtQuick.Controls
import QtTest
import KX

// Screenshots of the alert dialog in both modes and of the progress ring against goldens.
Item {
    id: root
    width: 640
    height: 480

    Rectangle {
        anchors.fill: parent
        color: "#131416"
    }

    Component {
        id: alertComponent
        AlertDialog {}
    }

    Row {
        id: rings
        x: 20
        y: 20
        spacing: 12

        ProgressRing { width: 40; height: 40; thickness: 4; percent: 0 }
        ProgressRing { width: 40; height: 40; thickness: 4; percent: 25 }
        ProgressRing { width: 40; height: 40; thickness: 4; percent: 50 }
        ProgressRing { width: 40; height: 40; thickness: 4; percent: 75 }
        ProgressRing { width: 40; height: 40; thickness: 4; percent: 100 }
        ProgressRing { width: 33; height: 20; thickness: 2.5; percent: 60 }
    }

    TestCase {
        name: "Goldens"
        when: windowShown

        function test_alert_data() {
            return [
                { tag: "alert_normal", props: {
                    titleText: "Are you sure you want to delete it?",
                    messageText: "The files stay on your disk. <a href=\"kx://help\">Learn more</a>",
                    okText: "Delete", cancelText: "Cancel",
                    showCheckbox: true, checkboxText: "Do not show again" } },
                { tag: "alert_warning", props: {
                    warningMode: true,
                    n: "The selected folder cannot be written to.<br>Choose another folder." } }
            ]
        }

        function test_alert(data) {
            const dialog = createTemporaryObject(alertComponent, root, data.props)
            dialog.open()
            tryCompare(dialog, "opened", true)
            waitForRendering(dialog.contentItem)
            wait(50)
            const result = golden.compare(dialog.background, data.tag)
            compare(result, "", result)
        }

        function test_rings() {
            waitForRendering(rings)
            const result = golden.compare(rings, "progress_rings")
            compare(result, "", result)
        }
    }
}
