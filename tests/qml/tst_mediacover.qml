import QtQuick
import QtTest
import KX
import "mocks"

// Tile covers decode within the tile's device-pixel box by the fit rule, whatever the photo's
// shape, and the cell shows the decoded picture fitted and centred.
Item {
    id: root
    width: 300
    height: 300

    MockMediaPanelVm { id: mockVm }

    Component {
        id: tileComponent
        MediaGridTile {
            vm: mockVm
            index: 0
            uniqueId: "p"
            displayName: "p.png"
            thumbUrl: ""
            type: 0
            durationLabel: ""
            favorite: false
            selected: false
            multiSelectActive: false
        }
    }

    TestCase {
        name: "MediaCover"
        when: windowShown

        function test_decode_size_is_the_fit_box_data() {
            return [
                { tag: "landscape", w: 1600, h: 1200 },
                { tag: "portrait", w: 900, h: 1600 },
                { tag: "panorama", w: 2000, h: 250 },
                { tag: "square", w: 700, h: 700 },
            ]
        }

        function test_decode_size_is_the_fit_box(data) {
            const url = mediaFixture.writeTestImage(data.w, data.h, data.tag + ".png")
            verify(url !== "")
            const t = createTemporaryObject(tileComponent, root, { thumbUrl: url })
            const cover = findChild(t, "cover")
            tryCompare(cover, "status", Image.Ready)
            const box = Math.ceil(84 * t._dpr)
            compare(t.coverDecodeSize, Qt.size(box, box))
            const s = Math.min(box / data.w, box / data.h)
            verify(Math.abs(cover.implicitWidth - data.w * s) <= 1, "decoded width " + cover.implicitWidth)
            verify(Math.abs(cover.implicitHeight - data.h * s) <= 1, "decoded height " + cover.implicitHeight)
            verify(Math.max(cover.implicitWidth, cover.implicitHeight) === box)
            // Shown fitted inside the cell, centred.
            const inner = 76 - 2
            fuzzyCompare(Math.max(cover.width, cover.height), inner, 1e-6)
            fuzzyCompare(cover.x + cover.width / 2, inner / 2, 0.5)
            fuzzyCompare(cover.y + cover.height / 2, inner / 2, 0.5)
        }

        function test_missing_cover_file_is_quiet() {
            const t = createTemporaryObject(tileComponent, root, { thumbUrl: "file:///nowhere/gone.png" })
            ignoreWarning(new RegExp(".*gone\\.png.*"))
            const cover = findChild(t, "cover")
            tryCompare(cover, "status", Image.Error)
            compare(cover.width, 0)
        }
    }
}
