import QtQuick
import KX

// The import tips asked before files enter a library: OK is the only way on; ticking
// "Do not show again" before OK dismisses the tips for this identifier for good.
AlertDialog {
    id: tips
    objectName: "mediaImportTipsDialog"

    property string identifier: "media"
    // The preferences (AppSettings in the program; tests hand in a stand-in).
    property var settings: null

    titleText: i18n.tr("import_copyright.title")
    messageText: i18n.tr("import_copyright.tips")
    showCheckbox: true
    checkboxText: i18n.tr("import_copyright.do_not_show_again")

    onAccepted: if (checkboxChecked && settings) settings.dismissCopyrightTips(identifier)
}
