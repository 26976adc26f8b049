import QtQuick

// Confirmation of an action on one project: carries the project id from openFor() to confirmed().
AlertDialog {
    id: dialog
    objectName: "projectActionDialog"

    property string _pendingProjectId: ""

    signal confirmed(string projectId)

    cancelText: i18n.tr("button.cancel")

    function openFor(projectId) {
        _pendingProjectId = projectId
        open()
    }

    onAccepted: confirmed(_pendingProjectId)
}
