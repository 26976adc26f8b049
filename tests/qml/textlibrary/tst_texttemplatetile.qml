import QtQuick
import QtTest
import KX

// The template tile: poster or name card, download and progress badges by pixel probes, snapped
// insets, labels of presets and templates, taps and what is not a tap.
Item {
    id: root
    width: 400
    height: 300

    Rectangle {
        anchors.fill: parent
        color: "#FF00FF"
    }

    Component {
        id: tileComponent
        TextTemplateTile {
            x: 20
            y: 20
            width: 84
            height: 84
            index: 3
            md5: "m1"
            displayName: "Glow"
            previewUrl: ""
            previewAspect: 0
            styleType: -1
            needsDownload: false
            downloading: false
            downloadProgress: -1
            manualDownload: false
        }
    }

    SignalSpy {
        id: clickSpy
        signalName: "clicked"
    }

    TestCase {
        id: testCase
        name: "TextTemplateTile"
        when: windowShown

        readonly property real dpr: root.Screen.devicePixelRatio > 0 ? root.Screen.devicePixelRatio : 1

        function make(props) {
            const t = createTemporaryObject(tileComponent, root, props);
            verify(t);
            clickSpy.clear();
            clickSpy.target = t;
            return t;
        }
        // The colour at a point of the tile (logical coordinates inside the tile).
        function colourAt(image, tile, x, y) {
            const px = Math.floor((tile.x + x) * testCase.dpr);
            const py = Math.floor((tile.y + y) * testCase.dpr);
            return { r: image.red(px, py), g: image.green(px, py), b: image.blue(px, py) };
        }
        function near(c, r, g, b) {
            return Math.abs(c.r - r) <= 2 && Math.abs(c.g - g) <= 2 && Math.abs(c.b - b) <= 2;
        }

        function test_snap_data() {
            return [
                { tag: "1.0", ratio: 1.0, s4: 4, s2: 2, s1: 1 },
                { tag: "1.25", ratio: 1.25, s4: 4, s2: 2.4, s1: 0.8 },
                { tag: "1.5", ratio: 1.5, s4: 4, s2: 2, s1: 4 / 3 },
            ];
        }
        function test_snap(data) {
            if (Math.abs(testCase.dpr - data.ratio) > 1e-6)
                skip("runs at a device pixel ratio of " + data.ratio);
            const t = make({});
            fuzzyCompare(t.snap(4), data.s4, 1e-6);
            fuzzyCompare(t.snap(2), data.s2, 1e-6);
            fuzzyCompare(t.snap(1), data.s1, 1e-6);
            const card = findChild(t, "card");
            fuzzyCompare(card.x, data.s4, 1e-6);
            fuzzyCompare(findChild(t, "nameCard").x, data.s2, 1e-6);
            fuzzyCompare(findChild(t, "nameCard").border.width, data.s1, 1e-6);
        }

        // The state table: what the picture area and the corner show, by probes on the screen.
        function test_states_data() {
            return [
                { tag: "ready with poster", props: {}, poster: true, badge: "none" },
                { tag: "ready without preview", props: { noPreview: true }, poster: false, badge: "none" },
                { tag: "waiting", props: { needsDownload: true }, poster: true, badge: "none" },
                { tag: "given up", props: { needsDownload: true, manualDownload: true }, poster: true,
                  badge: "download" },
                { tag: "downloading", props: { needsDownload: true, downloading: true, downloadProgress: 40 },
                  poster: true, badge: "progress" },
                { tag: "downloading, no preview", props: { noPreview: true, needsDownload: true, downloading: true },
                  poster: false, badge: "progress" },
            ];
        }
        function test_states(data) {
            const props = Object.assign({ previewUrl: data.props.noPreview ? "" : textFixture.pictures["square.png"] },
                data.props);
            delete props.noPreview;
            const t = make(props);
            const poster = findChild(t, "poster");
            if (data.poster)
                tryCompare(findChild(poster, "still"), "status", Image.Ready);
            compare(poster.visible, data.poster);
            compare(findChild(t, "nameCard").visible, !data.poster);
            compare(findChild(t, "downloadBadge").visible, data.badge === "download");
            compare(findChild(t, "progressBadge").visible, data.badge === "progress");
            waitForRendering(t);
            const image = grabImage(root);
            // The picture's centre: red poster or the name card's panel colour.
            const centre = colourAt(image, t, 42, 30);
            verify(data.poster ? near(centre, 255, 0, 0) : near(centre, 0x1C, 0x1E, 0x21),
                JSON.stringify(centre));
            // Just inside the badge's top-left corner (clear of its rounded edge and glyph).
            const badge = findChild(t, "downloadBadge");
            const bx = badge.x + t.snap(4) + 3;
            const by = badge.y + t.snap(4) + 3;
            const corner = colourAt(image, t, bx, by);
            const under = data.poster ? [255, 0, 0] : [0x1C, 0x1E, 0x21];
            if (data.badge === "none")
                verify(near(corner, under[0], under[1], under[2]), JSON.stringify(corner));
            else
                verify(near(corner, Math.round(under[0] * 0.18), Math.round(under[1] * 0.18),
                    Math.round(under[2] * 0.18)) || corner.r + corner.g + corner.b < 60, JSON.stringify(corner));
            // The outer band of the cell stays clear.
            verify(near(colourAt(image, t, 1, 1), 255, 0, 255));
        }

        function test_ring_follows_progress() {
            const t = make({ needsDownload: true, downloading: true, downloadProgress: -1 });
            const ring = findChild(t, "downloadRing");
            verify(ring);
            compare(ring.percent, -1);
            verify(ring._spinning);
            t.downloadProgress = 100;
            compare(ring.percent, 100);
            compare(ring.width, 10);
            compare(ring.thickness, 1.5);
        }

        function test_labels_data() {
            return [
                { tag: "preset is translated", name: "textpanel.default.plain", styleType: 0, shown: "Plain Text" },
                { tag: "preset without a text", name: "textpanel.default.none", styleType: 2,
                  shown: "textpanel.default.none" },
                { tag: "template shown literally", name: "textpanel.default.plain", styleType: -1,
                  shown: "textpanel.default.plain" },
            ];
        }
        function test_labels(data) {
            const t = make({ displayName: data.name, styleType: data.styleType, md5: data.styleType >= 0 ? "" : "m1" });
            compare(findChild(t, "nameLabel").text, data.shown);
        }

        function test_long_name_is_elided_on_two_lines() {
            const t = make({ displayName: "A very long template name that will never fit into two short lines" });
            const label = findChild(t, "nameLabel");
            verify(label.truncated);
            verify(label.lineCount <= 2);
        }

        function test_taps_data() {
            return [
                { tag: "tap", props: {}, x: 42, y: 42, clicks: 1 },
                { tag: "tap on a waiting tile", props: { needsDownload: true }, x: 42, y: 42, clicks: 1 },
                { tag: "tap while downloading", props: { needsDownload: true, downloading: true }, x: 42, y: 42,
                  clicks: 0 },
                { tag: "outer band", props: {}, x: 1.5, y: 1.5, clicks: 0 },
            ];
        }
        function test_taps(data) {
            const t = make(data.props);
            mouseClick(t, data.x, data.y);
            compare(clickSpy.count, data.clicks);
        }

        function test_press_moved_past_the_threshold_is_no_tap() {
            const t = make({});
            mousePress(t, 30, 30);
            for (let i = 1; i <= 10; ++i)
                mouseMove(t, 30 + i * 4, 30);
            mouseRelease(t, 70, 30);
            compare(clickSpy.count, 0);
        }
    }
}
