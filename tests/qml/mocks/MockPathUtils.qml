import QtQml

// Turns file URLs into local paths for the screens under test.
QtObject {
    function urlsToLocalPaths(urls) {
        return Array.from(urls).map(u => decodeURIComponent(String(u).replace(/^file:\/\//, "")))
    }
}
