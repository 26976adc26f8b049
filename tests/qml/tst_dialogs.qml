import QtQuick
import QtQuick.Controls
import QtQuick.Window
import QtTest
import KX

// The shared dialogs with real clicks and keys: result signals before the close, dismissals
// without a result, the check row, disabled confirmation, warning mode and the dims.
Item {
    id: root
    width: 800
    height: 600

    // A mid-grey page so the dim layers are measurable by pixel.
    Rectangle {
        id: page
        anchors.fill: parent
        color: "#808080"
    }

    Component {
        id: alertComponent
        AlertDialog {
            titleText: "Delete it?"
            okText: "Delete"
            cancelText: "Cancel"
        }
    }

    Component {
        id: inputComponent
        InputDialog {
            titleText: "Rename"
            okText: "Done"
        }
    }

    Component {
        id: projectComponent
        ProjectActionDialog {
            titleText: "Move to trash?"
        }
    }

    Component {
        id: frameComponent
        AppModalDialog {
            anchors.fill: parent
            cardWidth: 340
            cardHeight: 200
            cardContent: [
                Rectangle {
                    objectName: "body"
                    x: 20; y: 60; width: 100; height: 40
                    color: "red"
                    property int clicks: 0
                    MouseArea { anchors.fill: parent; onClicked: parent.clicks++ }
                }
            ]
        }
    }

    // A window smaller than the dialog's card.
    Component {
        id: smallWindowComponent
        Window {
            width: 240
            height: 120
            visible: true
            property alias alert: smallAlert
            AlertDialog {
                id: smallAlert
                titleText: "A card wider than its window"
                cancelText: "Cancel"
            }
        }
    }

    // Records the order of a dialog's signals and whether it was still open at each.
    Component {
        id: recorderComponent
        QtObject {
            property var dialog
            property var log: []
            function add(name) { log = log.concat([name + (dialog.visible ? ":open" : ":closed")]) }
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
        if (item.contentItem && item.contentItem !== item && item.contentItem.parent !== item) {
            const found = findByName(item.contentItem, name)
            if (found)
                return found
        }
        return null
    }

    function pixelAt(x, y) {
        const image = testCase.grabImage(root)
        return image.pixel(x, y)
    }

    TestCase {
        id: testCase
        name: "Dialogs"
        when: windowShown

        function openAlert(props) {
            const dialog = createTemporaryObject(alertComponent, root, props || {})
            const recorder = createTemporaryObject(recorderComponent, root, { dialog: dialog })
            dialog.accepted.connect(() => recorder.add("accepted"))
            dialog.cancelled.connect(() => recorder.add("cancelled"))
            dialog.closed.connect(() => recorder.add("closed"))
            dialog.open()
            tryCompare(dialog, "opened", true)
            return { dialog: dialog, recorder: recorder }
        }

        function clickItem(item) {
            mouseClick(item, item.width / 2, item.height / 2)
        }

        function test_alert_results_come_before_close_data() {
            return [
                { tag: "ok", button: "okButton", log: ["accepted:open", "closed:closed"] },
                { tag: "cancel", button: "cancelButton", log: ["cancelled:open", "closed:closed"] }
            ]
        }

        function test_alert_results_come_before_close(data) {
            const t = openAlert()
            clickItem(findByName(t.dialog.contentItem, data.button))
            tryCompare(t.recorder, "log", data.log)
        }

        function test_alert_dismissals_have_no_result_data() {
            return [
                { tag: "escape", how: "key" },
                { tag: "outside press", how: "press" }
            ]
        }

        function test_alert_dismissals_have_no_result(data) {
            const t = openAlert()
            if (data.how === "key")
                keyClick(Qt.Key_Escape)
            else
                mouseClick(root, 5, 5)
            tryCompare(t.dialog, "visible", false)
            compare(t.recorder.log, ["closed:closed"])
        }

        function test_alert_enter_does_nothing() {
            const t = openAlert()
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Enter)
            wait(50)
            verify(t.dialog.visible)
            compare(t.recorder.log, [])
        }

        function test_alert_no_auto_close_ignores_escape_and_outside() {
            const t = openAlert({ closePolicy: Popup.NoAutoClose })
            keyClick(Qt.Key_Escape)
            mouseClick(root, 5, 5)
            wait(50)
            verify(t.dialog.visible)
            clickItem(findByName(t.dialog.contentItem, "okButton"))
            tryCompare(t.dialog, "visible", false)
            compare(t.recorder.log, ["accepted:open", "closed:closed"])
        }

        function test_alert_check_row_resets_on_open() {
            const t = openAlert({ showCheckbox: true, checkboxText: "Do not show again" })
            let seen = null
            t.dialog.accepted.connect(() => seen = t.dialog.checkboxChecked)
            clickItem(findByName(t.dialog.contentItem, "checkArea"))
            verify(t.dialog.checkboxChecked)
            clickItem(findByName(t.dialog.contentItem, "okButton"))
            tryCompare(t.dialog, "visible", false)
            compare(seen, true, "the handler reads the ticked box")
            compare(t.dialog.checkboxChecked, true, "the value survives the close")
            t.dialog.open()
            tryCompare(t.dialog, "opened", true)
            compare(t.dialog.checkboxChecked, false)
        }

        function test_alert_layout_normal_mode() {
            const t = openAlert({ cancelText: "" })
            const ok = findByName(t.dialog.contentItem, "okButton")
            const cancel = findByName(t.dialog.contentItem, "cancelButton")
            verify(!cancel.visible)
            compare(t.dialog.width, 420)
            const okRight = ok.mapToItem(t.dialog.contentItem, ok.width, 0).x
            compare(okRight, t.dialog.width - 20)
            compare(ok.width, 72)
            // Title alone: 20 + title + 12 + 28 + 20.
            const title = findByName(t.dialog.contentItem, "title")
            fuzzyCompare(t.dialog.height, 20 + title.height + 12 + 28 + 20, 1)
            t.dialog.okText = "A rather long label that must never be cut short"
            verify(ok.width > 72)
            compare(ok.mapToItem(t.dialog.contentItem, ok.width, 0).x, t.dialog.width - 20)
        }

        function test_alert_warning_mode() {
            const t = openAlert({ warningMode: true, n: "The folder is not writable.", messageText: "ignored" })
            compare(t.dialog.titleText, "The folder is not writable.")
            compare(t.dialog.width, 406)
            verify(Qt.colorEqual(t.dialog.bgColor, "#26282D"))
            verify(!findByName(t.dialog.contentItem, "message").visible)
            const gotIt = findByName(t.dialog.contentItem, "gotItButton")
            compare(gotIt.text, "Got it")
            compare(gotIt.width, 366)
            compare(gotIt.height, 46)
            clickItem(gotIt)
            tryCompare(t.recorder, "log", ["accepted:open", "closed:closed"])
        }

        function test_alert_explicit_fill_is_kept_in_both_modes() {
            const t = openAlert({ bgColor: "#123456" })
            t.dialog.warningMode = true
            verify(Qt.colorEqual(t.dialog.bgColor, "#123456"))
        }

        function test_alert_link_keeps_dialog_open() {
            const t = openAlert({ messageText: "Read <a href=\"kx://terms\">the terms</a>" })
            let link = ""
            t.dialog.linkActivated.connect((l) => link = l)
            const message = findByName(t.dialog.contentItem, "message")
            // The link is the message's last word.
            mouseClick(message, message.contentWidth - 10, message.height / 2)
            compare(link, "kx://terms")
            verify(t.dialog.visible)
        }

        function test_alert_missing_key_shows_the_key() {
            compare(i18n.tr("no.such.key"), "no.such.key")
            const t = openAlert({ okText: i18n.tr("no.such.key") })
            compare(findByName(t.dialog.contentItem, "okButton").text, "no.such.key")
        }

        // The window behind is dimmed to black at 10 %: 0x80 becomes 0x73; the card stays centred.
        function test_alert_dim_and_centre() {
            const t = openAlert()
            const p = pixelAt(5, 5)
            compare(Math.round(p.r * 255), 0x73)
            const centre = t.dialog.contentItem.mapToItem(root, t.dialog.width / 2, t.dialog.height / 2)
            fuzzyCompare(centre.x, root.width / 2, 1)
            fuzzyCompare(centre.y, root.height / 2, 1)
        }

        function test_alert_in_a_window_smaller_than_its_card() {
            const window = createTemporaryObject(smallWindowComponent, null)
            const dialog = window.alert
            dialog.open()
            tryCompare(dialog, "opened", true)
            compare(dialog.width, 420, "the card keeps its width")
            // The popup positioner keeps the card's top-left corner inside the window.
            const topLeft = dialog.contentItem.mapToItem(null, 0, 0)
            verify(topLeft.x >= 0 && topLeft.y >= 0, "card at " + topLeft.x + "," + topLeft.y)
            dialog.close()
            tryCompare(dialog, "visible", false)
        }

        // ---- Text input dialog ----

        function openInput(props) {
            const dialog = createTemporaryObject(inputComponent, root, props || {})
            const recorder = createTemporaryObject(recorderComponent, root, { dialog: dialog })
            dialog.accepted.connect((text) => recorder.add("accepted(" + text + ")"))
            dialog.closed.connect(() => recorder.add("closed"))
            dialog.inputText = "New Album"
            dialog.open()
            tryCompare(dialog, "opened", true)
            return { dialog: dialog, recorder: recorder, field: findByName(dialog.contentItem, "field") }
        }

        function test_input_opens_focused_with_text_selected() {
            const t = openInput()
            tryVerify(() => t.field.activeFocus)
            compare(t.field.selectedText, "New Album")
            keyClick(Qt.Key_X)
            compare(t.dialog.inputText, "x")
        }

        function test_input_confirmations_data() {
            return [
                { tag: "enter", how: "enter" },
                { tag: "return", how: "return" },
                { tag: "button", how: "click" }
            ]
        }

        function test_input_confirmations(data) {
            const t = openInput()
            tryVerify(() => t.field.activeFocus)
            t.dialog.inputText = "  My Album  "
            if (data.how === "enter")
                keyClick(Qt.Key_Enter)
            else if (data.how === "return")
                keyClick(Qt.Key_Return)
            else
                clickItem(findByName(t.dialog.contentItem, "confirmButton"))
            tryCompare(t.recorder, "log", ["accepted(  My Album  ):open", "closed:closed"])
        }

        function test_input_accept_disabled_does_nothing() {
            const t = openInput({ acceptEnabled: false })
            tryVerify(() => t.field.activeFocus)
            const confirm = findByName(t.dialog.contentItem, "confirmButton")
            compare(confirm.opacity, 0.4)
            clickItem(confirm)
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Enter)
            wait(50)
            verify(t.dialog.visible)
            compare(t.recorder.log, [])
            compare(t.dialog.inputText, "New Album")
            t.dialog.acceptEnabled = true
            compare(confirm.opacity, 1.0)
            clickItem(confirm)
            tryCompare(t.recorder, "log", ["accepted(New Album):open", "closed:closed"])
        }

        function test_input_dismissals_data() {
            return [
                { tag: "escape", how: "key" },
                { tag: "outside press", how: "press" },
                { tag: "cancel button", how: "cancel" }
            ]
        }

        function test_input_dismissals(data) {
            const t = openInput()
            tryVerify(() => t.field.activeFocus)
            if (data.how === "key")
                keyClick(Qt.Key_Escape)
            else if (data.how === "press")
                mouseClick(root, 5, 5)
            else
                clickItem(findByName(t.dialog.contentItem, "cancelButton"))
            tryCompare(t.dialog, "visible", false)
            compare(t.recorder.log, ["closed:closed"])
        }

        function test_input_hint_grows_the_card() {
            const t = openInput()
            const before = t.dialog.height
            t.dialog.hintText = "That name is taken"
            const hint = findByName(t.dialog.contentItem, "hint")
            verify(hint.visible)
            tryVerify(() => Math.abs(t.dialog.height - (before + hint.height + 12)) < 1)
            compare(t.dialog.width, 360)
            t.dialog.hintText = ""
            tryCompare(t.dialog, "height", before)
        }

        // ---- Project action dialog ----

        function test_project_confirms_latest_id() {
            const dialog = createTemporaryObject(projectComponent, root)
            const ids = []
            dialog.confirmed.connect((id) => ids.push(id))
            dialog.openFor("/projects/a")
            tryCompare(dialog, "opened", true)
            clickItem(findByName(dialog.contentItem, "cancelButton"))
            tryCompare(dialog, "visible", false)
            dialog.openFor("/projects/b")
            tryCompare(dialog, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(dialog, "visible", false)
            compare(ids, [])
            dialog.openFor("/projects/c")
            tryCompare(dialog, "opened", true)
            clickItem(findByName(dialog.contentItem, "okButton"))
            tryCompare(dialog, "visible", false)
            compare(ids, ["/projects/c"])
        }

        function test_project_ok_only() {
            const dialog = createTemporaryObject(projectComponent, root, { cancelText: "" })
            let confirmed = null
            dialog.confirmed.connect((id) => confirmed = id)
            compare(createTemporaryObject(projectComponent, root).cancelText, "Cancel")
            dialog.open()
            tryCompare(dialog, "opened", true)
            verify(!findByName(dialog.contentItem, "cancelButton").visible)
            clickItem(findByName(dialog.contentItem, "okButton"))
            compare(confirmed, "")
        }

        // ---- Modal dialog frame ----

        function test_frame_scrim_clicks_data() {
            return [
                { tag: "left", button: Qt.LeftButton, closes: true, policy: true },
                { tag: "right", button: Qt.RightButton, closes: true, policy: true },
                { tag: "middle", button: Qt.MiddleButton, closes: true, policy: true },
                { tag: "left, scrim click off", button: Qt.LeftButton, closes: false, policy: false }
            ]
        }

        function test_frame_scrim_clicks(data) {
            const frame = createTemporaryObject(frameComponent, root, { closeOnScrimClick: data.policy })
            let closed = 0
            frame.closed.connect(() => ++closed)
            frame.visible = true
            mouseClick(frame, 5, 5, data.button)
            compare(frame.visible, !data.closes)
            compare(closed, data.closes ? 1 : 0)
        }

        function test_frame_card_and_body() {
            const frame = createTemporaryObject(frameComponent, root)
            let closed = 0
            frame.closed.connect(() => ++closed)
            frame.visible = true
            const card = findByName(frame, "card")
            const body = findByName(frame, "body")
            compare(body.parent.parent, card, "the body is hosted in the card")
            mouseClick(card, card.width - 60, card.height - 10)
            verify(frame.visible)
            mouseClick(body, 10, 10)
            compare(body.clicks, 1)
            keyClick(Qt.Key_Escape)
            verify(frame.visible, "the frame handles no key")
            compare(closed, 0)
            clickItem(findByName(frame, "closeButton"))
            verify(!frame.visible)
            compare(closed, 1)
            frame.close()
            compare(closed, 2, "close() on a hidden dialog reports again")
        }

        function test_frame_hidden_by_owner_has_no_closed() {
            const frame = createTemporaryObject(frameComponent, root, { showCloseButton: false })
            let closed = 0
            frame.closed.connect(() => ++closed)
            frame.visible = true
            verify(!findByName(frame, "closeButton").visible)
            frame.visible = false
            compare(closed, 0)
        }

        function test_frame_scrim_is_half_black() {
            const frame = createTemporaryObject(frameComponent, root)
            frame.visible = true
            const p = pixelAt(5, 5)
            compare(Math.round(p.r * 255), 0x40)
        }
    }
}
