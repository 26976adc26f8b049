import QtQml

// Answers the import tips question like the preferences do: the drag form says yes at most once
// per identifier and run; the click form says yes until dismissed.
QtObject {
    property bool dismissed: false
    property var dragShown: ({})
    property int asks: 0

    function shouldShowCopyrightTips(identifier, isDragImport) {
        ++asks
        if (dismissed)
            return false
        if (!isDragImport)
            return true
        if (dragShown[identifier])
            return false
        const d = Object.assign({}, dragShown)
        d[identifier] = true
        dragShown = d
        return true
    }
    function dismissCopyrightTips(identifier) { dismissed = true }
}
