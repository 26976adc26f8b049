import QtQuick

// Stands for the Media tab's view model: models made of list models, and every call recorded in
// order as { fn, args } so tests can read what the screens asked for.
QtObject {
    id: mock
    property var calls: []
    property bool readOnlyActive: false
    property bool favoriteActive: false
    property bool importVisible: true
    property bool sortAscending: false
    property int typeFilter: 0
    property string emptyText: "Import Stock"
    property var audioExtensions: [".mp3", ".wav", ".m4a"]

    property ListModel navModel: ListModel {
        function rowInfoAt(i) {
            if (i < 0 || i >= count)
                return {}
            const r = get(i)
            return { nodeId: r.nodeId, title: r.title, kind: r.kind }
        }
    }
    property ListModel gridModel: ListModel {
        property var multiSelection: []
        function uniqueIdAt(i) { return i >= 0 && i < count ? get(i).uniqueId : "" }
    }

    signal nameConflict()
    signal expandPreviewRequested()

    function _record(fn, args) {
        const c = calls.slice()
        c.push({ fn: fn, args: Array.from(args) })
        calls = c
    }
    function callsOf(fn) { return calls.filter(c => c.fn === fn) }
    function reset() { calls = [] }

    function assetFileUrl(id) { return id.startsWith("nofile") ? "" : "file:///media/" + id + ".mp4" }
    function assetFileUrls(ids) { return ids.map(assetFileUrl).filter(u => u !== "") }
    function importNameFilters() { return ["Media files (*.mp4 *.png)"] }
    function isAudioOnlyPath(p) { return audioExtensions.some(e => p.toLowerCase().endsWith(e)) }

    function handleTileClicked(index, uniqueId, modifiers) { _record("handleTileClicked", arguments) }
    function updateHoverPreview(uniqueId, xFrac) { _record("updateHoverPreview", arguments) }
    function clearHoverPreview() { _record("clearHoverPreview", arguments) }
    function openExpandPreview(uniqueId) { _record("openExpandPreview", arguments) }
    function toggleFavorite(uniqueId) { _record("toggleFavorite", arguments) }
    function removeAsset(uniqueId) { _record("removeAsset", arguments) }
    function removeAssets(ids) { _record("removeAssets", arguments) }
    function selectRow(uniqueId) { _record("selectRow", arguments) }
    function setMultiSelection(ids) {
        _record("setMultiSelection", arguments)
        gridModel.multiSelection = Array.from(ids)
    }
    function clearMultiSelection() {
        _record("clearMultiSelection", arguments)
        gridModel.multiSelection = []
    }
    function selectNode(nodeId) { _record("selectNode", arguments) }
    function setSearchText(t) { _record("setSearchText", arguments) }
    function toggleSortDirection() {
        _record("toggleSortDirection", arguments)
        sortAscending = !sortAscending
    }
    function importToSelectedFolder(paths) { _record("importToSelectedFolder", arguments) }
    function importToNode(nodeId, paths) { _record("importToNode", arguments) }
    function createLibrary(name) { _record("createLibrary", arguments) }
    function renameFolder(id, name) { _record("renameFolder", arguments) }
    function deleteFolder(id) { _record("deleteFolder", arguments) }
    function showFolderInExplorer(id) { _record("showFolderInExplorer", arguments) }
}
