import QtQml

// Records calls like the session's import progress tracker would receive them.
QtObject {
    property bool active: false
    property int totalCount: 0
    property int doneCount: 0
    property int failedCount: 0
    property real fraction: 0
    property int cancelCalls: 0

    signal changed()

    function cancel() {
        ++cancelCalls
        active = false
        changed()
    }
}
