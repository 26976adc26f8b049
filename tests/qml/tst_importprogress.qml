import QtQuick
import QtQuick.Controls
import QtTest
import KX
import "mocks"

// The media import progress dialog following the session's tracker (a recording mock, then the
// real tracker), and the library import card following its owner's busy flag.
Item {
    id: root
    width: 800
    height: 600

    Rectangle {
        anchors.fill: parent
        color: "#808080"
    }

    Component {
        id: dialogComponent
        MediaImportProgressDialog {}
    }

    Component {
        id: trackerComponent
        MockImportTracker {}
    }

    Component {
        id: libraryComponent
        ImportProgressDialog {
            busy: false
        }
    }

    function findByName(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        const kids = item.children !== undefined ? item.children : []
        for (let i = 0; i < kids.length; ++i) {
            const found = findByName(kids[i], name)
            if (found)
                return found
        }
        return null
    }

    TestCase {
        id: testCase
        name: "ImportProgress"
        when: windowShown

        function cleanup() {
            EditorSession.importProgress = null
        }

        function makeDialog(tracker, props) {
            EditorSession.importProgress = tracker
            return createTemporaryObject(dialogComponent, root, props || {})
        }

        function begin(tracker, total) {
            tracker.totalCount = total
            tracker.doneCount = 0
            tracker.fraction = 0
            tracker.active = true
        }

        function test_no_tracker_hidden_and_cancel_inert() {
            const dialog = makeDialog(null)
            verify(!dialog.visible)
            compare(dialog._total, 0)
            compare(dialog._fraction, 0)
            dialog._cancel()
            verify(!dialog.visible)
        }

        function test_inactive_tracker_hidden() {
            const tracker = createTemporaryObject(trackerComponent, root)
            const dialog = makeDialog(tracker)
            wait(50)
            verify(!dialog.visible)
        }

        function test_several_files_show_at_once_with_counts() {
            const tracker = createTemporaryObject(trackerComponent, root)
            const dialog = makeDialog(tracker, { showDelay: 60000 })
            begin(tracker, 3)
            verify(dialog.visible, "a batch of several files shows at once")
            const count = findByName(dialog.contentItem, "countLine")
            compare(count.text, "Importing materials 0/3")
            tracker.doneCount = 2
            tracker.fraction = 2 / 3
            compare(count.text, "Importing materials 2/3")
            const fill = findByName(dialog.contentItem, "progressFill")
            tryVerify(() => Math.abs(fill.width - 320 * 2 / 3) < 0.5)
            // A further batch joins the active one: the total grows, the card stays.
            tracker.totalCount = 5
            compare(count.text, "Importing materials 2/5")
            tracker.active = false
            verify(!dialog.visible, "closes at once when the batch ends")
        }

        function test_one_file_waits_for_the_show_delay() {
            const tracker = createTemporaryObject(trackerComponent, root)
            const dialog = makeDialog(tracker, { showDelay: 150 })
            begin(tracker, 1)
            verify(!dialog.visible)
            tryVerify(() => dialog.visible, 2000)
            compare(findByName(dialog.contentItem, "countLine").text, "Importing materials 0/1")
        }

        function test_fast_one_file_never_shows() {
            const tracker = createTemporaryObject(trackerComponent, root)
            const dialog = makeDialog(tracker, { showDelay: 150 })
            let shown = false
            dialog.visibleChanged.connect(() => shown = shown || dialog.visible)
            begin(tracker, 1)
            tracker.doneCount = 1
            tracker.active = false
            wait(300)
            verify(!shown)
        }

        function test_cancel_controls_data() {
            return [
                { tag: "cancel button", control: "cancelButton" },
                { tag: "close icon", control: "closeIcon" }
            ]
        }

        function test_cancel_controls(data) {
            const tracker = createTemporaryObject(trackerComponent, root)
            const dialog = makeDialog(tracker)
            begin(tracker, 2)
            tryCompare(dialog, "opened", true)
            const control = findByName(dialog.contentItem, data.control)
            mouseClick(control, control.width / 2, control.height / 2)
            compare(tracker.cancelCalls, 1)
            verify(!dialog.visible)
        }

        function test_escape_and_outside_press_keep_the_batch() {
            const tracker = createTemporaryObject(trackerComponent, root)
            const dialog = makeDialog(tracker)
            begin(tracker, 2)
            tryCompare(dialog, "opened", true)
            keyClick(Qt.Key_Escape)
            mouseClick(root, 5, 5)
            wait(50)
            verify(dialog.visible)
            compare(tracker.cancelCalls, 0)
            // The dialog's own dim is black at 50 %.
            const p = grabImage(root).pixel(5, 5)
            compare(Math.round(p.r * 255), 0x40)
        }

        function test_fill_is_clamped_data() {
            return [
                { tag: "below 0", fraction: -0.5, width: 0 },
                { tag: "half", fraction: 0.5, width: 160 },
                { tag: "above 1", fraction: 1.5, width: 320 }
            ]
        }

        function test_fill_is_clamped(data) {
            const tracker = createTemporaryObject(trackerComponent, root)
            const dialog = makeDialog(tracker)
            tracker.fraction = data.fraction
            begin(tracker, 2)
            tracker.fraction = data.fraction
            const fill = findByName(dialog.contentItem, "progressFill")
            tryCompare(fill, "width", data.width)
        }

        function test_first_frame_of_a_batch_is_not_animated() {
            const tracker = createTemporaryObject(trackerComponent, root)
            const dialog = makeDialog(tracker)
            tracker.fraction = 0.5
            begin(tracker, 2)
            tracker.fraction = 0.5
            const fill = findByName(dialog.contentItem, "progressFill")
            compare(fill.width, 160, "the new batch's first width is taken at once")
            tryCompare(dialog, "_suppressFillBehavior", false)
            tracker.fraction = 1.0
            verify(fill.width < 320, "later changes animate")
            tryCompare(fill, "width", 320)
        }

        // The session's real tracker: the dialog re-reads it on every changed().
        function test_real_tracker() {
            const tracker = EditorSession.createRealTracker()
            const dialog = makeDialog(tracker)
            EditorSession.beginBatch(tracker, 3)
            verify(dialog.visible)
            const count = findByName(dialog.contentItem, "countLine")
            EditorSession.markImported(tracker, "a")
            compare(count.text, "Importing materials 1/3")
            EditorSession.markFailed(tracker, "b")
            compare(count.text, "Importing materials 1/3", "failed files are not counted as done")
            verify(dialog.visible)
            EditorSession.markImported(tracker, "c")
            verify(!dialog.visible, "finished and failed files together end the batch")
            EditorSession.beginBatch(tracker, 4)
            verify(dialog.visible)
            const cancel = findByName(dialog.contentItem, "cancelButton")
            mouseClick(cancel, cancel.width / 2, cancel.height / 2)
            verify(!tracker.active)
            verify(!dialog.visible)
        }

        // ---- Library import card ----

        function test_library_card_follows_busy() {
            const card = createTemporaryObject(libraryComponent, root)
            const spinner = findByName(card.contentItem, "spinner")
            verify(!card.visible)
            verify(!spinner._ticking)
            card.busy = true
            verify(card.visible)
            verify(spinner._ticking)
            tryCompare(card, "opened", true)
            keyClick(Qt.Key_Escape)
            mouseClick(root, 5, 5)
            wait(50)
            verify(card.visible)
            card.busy = false
            verify(!card.visible)
            verify(!spinner._ticking)
        }

        function test_library_card_needs_busy() {
            let error = ""
            try {
                Qt.createQmlObject('import KX; ImportProgressDialog {}', root)
            } catch (e) {
                error = String(e.qmlErrors ? e.qmlErrors[0].message : e)
            }
            verify(error.indexOf("busy") >= 0, error)
        }
    }
}
