import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import KX

// The strip above the Media grid: Import pill, expandable search, sort direction and the type
// filter (All, Photo, Video). Every intent goes straight to the media panel view model; the search
// text is sent once typing pauses, and at once as "" when the field closes.
Item {
    id: toolbar
    objectName: "mediaToolbar"

    required property var vm
    // The preferences for the import tips gate (AppSettings in the program).
    property var settings: typeof AppSettings !== "undefined" ? AppSettings : null
    property var pathUtils: typeof PathUtils !== "undefined" ? PathUtils : null
    // Quiet time after the last keystroke before the search text is sent.
    property int searchDebounceInterval: 250
    property bool searchExpanded: false

    readonly property var filterOptions: [
        { value: 0, text: i18n.tr("media.filter.all") },
        { value: 1, text: i18n.tr("media.filter.photo") },
        { value: 2, text: i18n.tr("media.filter.video") }
    ]

    property alias copyrightTipsDialog: copyrightTipsDialog
    property alias importDialog: importDialog
    property alias searchField: searchField

    implicitHeight: 24

    function importClicked() {
        if (settings && settings.shouldShowCopyrightTips("media", false))
            copyrightTipsDialog.open()
        else
            openImportPicker()
    }

    function openImportPicker() {
        importDialog.open()
    }

    // The picker's result; also the entry tests use.
    function _onImportFilesChosen(urls) {
        if (!vm || !pathUtils)
            return
        const paths = pathUtils.urlsToLocalPaths(urls)
        if (paths.length > 0)
            vm.importToSelectedFolder(paths)
    }

    function setFilter(value) {
        if (vm)
            vm.typeFilter = value
    }

    function closeSearch() {
        searchExpanded = false
        searchTimer.stop()
        searchField.text = ""
        if (vm)
            vm.setSearchText("")
    }

    Row {
        id: leftRow
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6

        Rectangle {
            id: importPill
            objectName: "importPill"
            visible: toolbar.vm ? toolbar.vm.importVisible : false
            width: importLabel.implicitWidth + 20
            height: 24
            radius: 12
            color: importMouse.containsMouse ? Theme.accentHover : Theme.accent
            Text {
                id: importLabel
                anchors.centerIn: parent
                text: i18n.tr("media.import")
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
            MouseArea {
                id: importMouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: toolbar.importClicked()
            }
        }
    }

    Row {
        id: rightRow
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        Rectangle {
            id: searchBox
            objectName: "searchBox"
            width: toolbar.searchExpanded ? Math.min(160, Math.max(80, toolbar.width - leftRow.width - 120)) : 24
            height: 24
            radius: 4
            color: toolbar.searchExpanded ? Theme.itemBg : "transparent"
            Image {
                id: searchIcon
                x: 4
                anchors.verticalCenter: parent.verticalCenter
                width: 16; height: 16
                source: Theme.iconBase + "editor/library/search.svg"
                MouseArea {
                    objectName: "searchButton"
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        if (toolbar.searchExpanded) {
                            toolbar.closeSearch()
                        } else {
                            toolbar.searchExpanded = true
                            searchField.forceActiveFocus()
                        }
                    }
                }
            }
            TextInput {
                id: searchField
                objectName: "searchField"
                visible: toolbar.searchExpanded
                anchors.left: searchIcon.right
                anchors.leftMargin: 4
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                clip: true
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 12
                onTextEdited: searchTimer.restart()
                Keys.onEscapePressed: toolbar.closeSearch()
                Text {
                    visible: searchField.text === ""
                    text: i18n.tr("media.search.placeholder")
                    color: Theme.textSecondary
                    font: searchField.font
                }
            }
            Timer {
                id: searchTimer
                interval: toolbar.searchDebounceInterval
                onTriggered: if (toolbar.vm) toolbar.vm.setSearchText(searchField.text)
            }
        }

        Image {
            id: sortButton
            objectName: "sortButton"
            width: 16; height: 16
            anchors.verticalCenter: parent.verticalCenter
            source: Theme.iconBase + "editor/library/"
                + (toolbar.vm && toolbar.vm.sortAscending ? "sort-ascending.svg" : "sort-descending.svg")
            MouseArea {
                anchors.fill: parent
                anchors.margins: -4
                cursorShape: Qt.PointingHandCursor
                onClicked: if (toolbar.vm) toolbar.vm.toggleSortDirection()
            }
        }

        Repeater {
            model: toolbar.filterOptions
            delegate: Rectangle {
                id: chip
                required property var modelData
                objectName: "filter_" + modelData.value
                readonly property bool current: toolbar.vm ? toolbar.vm.typeFilter === modelData.value : modelData.value === 0
                width: chipLabel.implicitWidth + 12
                height: 20
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                radius: 4
                color: current ? Theme.tabSelectedBg : "transparent"
                Text {
                    id: chipLabel
                    anchors.centerIn: parent
                    text: chip.modelData.text
                    color: chip.current ? Theme.textPrimary : Theme.textSecondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: toolbar.setFilter(chip.modelData.value)
                }
            }
        }
    }

    MediaImportTipsDialog {
        id: copyrightTipsDialog
        settings: toolbar.settings
        onAccepted: toolbar.openImportPicker()
    }

    FileDialog {
        id: importDialog
        title: i18n.tr("media.import_title")
        fileMode: FileDialog.OpenFiles
        nameFilters: toolbar.vm ? toolbar.vm.importNameFilters() : []
        onAccepted: toolbar._onImportFilesChosen(selectedFiles)
    }
}
