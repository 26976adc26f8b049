import QtQuick
import QtQuick.Controls

// Base of the modal popups that rely on the window's dim: a popup does not take the window's
// Overlay.modal here, so it carries the same black at 10 % itself.
Popup {
    id: popup
    modal: true
    dim: true

    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.1)
    }
}
