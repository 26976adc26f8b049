import QtQuick
import QtTest
import KX

// The template poster: still geometry on whole physical pixels, decode sizes and their settling
// during a resize, the path choice by suffix, endless looping of animations and broken pictures.
Item {
    id: root
    width: 400
    height: 300

    Component {
        id: posterComponent
        TemplatePoster {
            width: 72
            height: 72
            previewUrl: ""
        }
    }

    TestCase {
        id: testCase
        name: "TemplatePoster"
        when: windowShown

        readonly property real dpr: root.Screen.devicePixelRatio > 0 ? root.Screen.devicePixelRatio : 1

        function make(props) {
            const p = createTemporaryObject(posterComponent, root, props);
            verify(p);
            return p;
        }
        function still(p) { return findChild(p, "still"); }
        function motion(p) { return findChild(p, "motion"); }
        function isWhole(v) { return Math.abs(v * testCase.dpr - Math.round(v * testCase.dpr)) < 1e-6; }

        // A 72 x 72 poster of a 500 x 23 strip, at each ratio the suite runs at.
        function test_wide_strip_geometry_data() {
            return [
                { tag: "1.0", ratio: 1.0, hPx: 3, wPx: 65, x: 4, y: 35 },
                { tag: "1.25", ratio: 1.25, hPx: 4, wPx: 87, x: 1.6, y: 34.4 },
                { tag: "1.5", ratio: 1.5, hPx: 5, wPx: 108, x: 0, y: 104 / 3 },
            ];
        }
        function test_wide_strip_geometry(data) {
            if (Math.abs(testCase.dpr - data.ratio) > 1e-6)
                skip("runs at a device pixel ratio of " + data.ratio);
            const p = make({ previewUrl: textFixture.pictures["wide.png"], aspect: 500 / 23 });
            const s = still(p);
            compare(p._drawHPx, data.hPx);
            compare(p._drawWPx, data.wPx);
            fuzzyCompare(s.x, data.x, 1e-6);
            fuzzyCompare(s.y, data.y, 1e-6);
            fuzzyCompare(s.width, data.wPx / data.ratio, 1e-6);
            fuzzyCompare(s.height, data.hPx / data.ratio, 1e-6);
            compare(s.decodeW, data.wPx);
            compare(s.decodeH, data.hPx);
            tryCompare(s, "status", Image.Ready);
        }

        // Whatever the ratio and shape, the sized box lands on whole physical pixels and the decode
        // size is the box's physical size.
        function test_box_on_whole_pixels_data() {
            return [
                { tag: "wide", w: 72, h: 72, aspect: 500 / 23 },
                { tag: "portrait", w: 83, h: 57, aspect: 40 / 90 },
                { tag: "odd", w: 77.3, h: 41.9, aspect: 16 / 9 },
                { tag: "square", w: 81, h: 81, aspect: 1 },
            ];
        }
        function test_box_on_whole_pixels(data) {
            const p = make({ width: data.w, height: data.h, previewUrl: textFixture.pictures["portrait.png"],
                aspect: data.aspect });
            const s = still(p);
            verify(isWhole(s.x) && isWhole(s.y) && isWhole(s.width) && isWhole(s.height),
                [s.x, s.y, s.width, s.height].join(","));
            // The height is rounded to whole pixels first, so the box may overhang by under half a pixel.
            const slack = 0.5 / testCase.dpr + 1e-6;
            verify(s.x > -slack && s.y > -slack && s.x + s.width < p.width + slack && s.y + s.height < p.height + slack,
                [s.x, s.y, s.width, s.height].join(","));
            compare(s.decodeW, Math.round(s.width * testCase.dpr));
            compare(s.decodeH, Math.round(s.height * testCase.dpr));
        }

        function test_without_aspect_fills_the_poster() {
            const p = make({ previewUrl: textFixture.pictures["portrait.png"] });
            const s = still(p);
            compare(s.x, 0);
            compare(s.y, 0);
            compare(s.width, 72);
            compare(s.height, 72);
            compare(s.decodeW, Math.round(72 * testCase.dpr));
            compare(s.decodeH, Math.round(72 * testCase.dpr));
            tryCompare(s, "status", Image.Ready);
        }

        // Nothing decodes before a usable width; the first usable width commits at once.
        function test_zero_width_decodes_at_first_width() {
            const p = make({ width: 0, previewUrl: textFixture.pictures["square.png"] });
            const s = still(p);
            compare(s.source.toString(), "");
            p.width = 0.5 / testCase.dpr;
            compare(s.source.toString(), "");
            p.width = 40;
            compare(s.decodeW, Math.round(40 * testCase.dpr));
            compare(s.source.toString(), textFixture.pictures["square.png"]);
        }

        // A scripted resize of many steps inside one quiet period re-decodes once, at the last size.
        function test_one_redecode_per_quiet_period() {
            const p = make({ previewUrl: textFixture.pictures["square.png"] });
            const s = still(p);
            const timer = findChild(p, "decodeSettle");
            timer.interval = 60;
            tryCompare(s, "status", Image.Ready);
            const before = s.commits;
            for (let i = 1; i <= 10; ++i)
                p.width = 72 + i * 3;
            compare(s.commits, before);
            compare(s.decodeW, Math.round(72 * testCase.dpr));
            tryCompare(s, "commits", before + 1);
            compare(s.decodeW, Math.round(102 * testCase.dpr));
            wait(150);
            compare(s.commits, before + 1);
            // Two separate quiet periods: two re-decodes.
            p.width = 60;
            tryCompare(s, "commits", before + 2);
            p.height = 50;
            tryCompare(s, "commits", before + 3);
            wait(150);
            compare(s.commits, before + 3);
            compare(s.decodeH, Math.round(50 * testCase.dpr));
        }

        function test_path_choice_data() {
            return [
                { tag: "png", key: "square.png", suffix: "", animated: false },
                { tag: "webp", key: "forever.webp", suffix: "", animated: true },
                { tag: "gif", key: "forever.gif", suffix: "", animated: true },
                { tag: "upper-case WEBP", key: "forever.webp", suffix: "?x=.WEBP", animated: false },
                { tag: "upper-case GIF", key: "forever.gif", suffix: "?x=.GIF", animated: false },
            ];
        }
        function test_path_choice(data) {
            const url = textFixture.pictures[data.key] + data.suffix;
            const p = make({ previewUrl: url });
            compare(p.animated, data.animated);
            compare(still(p).visible, !data.animated);
            compare(motion(p).visible, data.animated);
            compare(still(p).source.toString(), data.animated ? "" : url);
            compare(motion(p).source.toString(), data.animated ? url : "");
        }

        function test_empty_url_loads_nothing() {
            const p = make({ previewUrl: "" });
            compare(still(p).source.toString(), "");
            compare(motion(p).source.toString(), "");
            compare(still(p).status, Image.Null);
            compare(motion(p).status, Image.Null);
        }

        // Files that play once keep looping; looping files never stop.
        function test_animations_loop_for_ever_data() {
            return [
                { tag: "webp once", key: "once.webp" },
                { tag: "gif once", key: "once.gif" },
                { tag: "webp for ever", key: "forever.webp" },
                { tag: "gif for ever", key: "forever.gif" },
            ];
        }
        function test_animations_loop_for_ever(data) {
            const p = make({ previewUrl: textFixture.pictures[data.key] });
            const m = motion(p);
            tryCompare(m, "status", AnimatedImage.Ready);
            verify(m.frameCount > 1);
            let wraps = 0;
            let last = m.currentFrame;
            const watch = function() { if (m.currentFrame < last) ++wraps; last = m.currentFrame; };
            m.frameChanged.connect(watch);
            // Four frames at 10 per second: three passes take about 1.2 s.
            tryVerify(function() { return wraps >= 3; }, 5000, "wrapped " + wraps + " times");
            verify(m.playing);
            m.frameChanged.disconnect(watch);
        }

        function test_single_frame_never_rewinds() {
            const p = make({ previewUrl: textFixture.pictures["single.webp"] });
            const m = motion(p);
            tryCompare(m, "status", AnimatedImage.Ready);
            compare(m.frameCount, 1);
            wait(300);
            compare(m.currentFrame, 0);
        }

        function test_pixel_sized_animation() {
            const p = make({ width: 50, height: 30, previewUrl: textFixture.pictures["forever.webp"],
                pixelSizedAnimation: true });
            const m = motion(p);
            compare(m.decodeSize.width, Math.max(1, Math.round(50 * testCase.dpr)));
            compare(m.decodeSize.height, Math.max(1, Math.round(30 * testCase.dpr)));
            verify(!m.mipmap);
            tryCompare(m, "status", AnimatedImage.Ready);
            p.pixelSizedAnimation = false;
            verify(m.mipmap);
            compare(m.decodeSize, Qt.size(-1, -1));
        }

        // Broken pictures leave the poster empty; the poster itself stays quiet.
        function test_broken_pictures_data() {
            return [
                { tag: "missing", key: "missing" },
                { tag: "not an image", key: "notImage" },
                { tag: "zero-sized", key: "zeroSized" },
            ];
        }
        function test_broken_pictures(data) {
            ignoreWarning(new RegExp(".*"));
            const p = make({ previewUrl: textFixture.pictures[data.key], aspect: 2 });
            tryCompare(still(p), "status", Image.Error);
            verify(!motion(p).visible);
        }
    }
}
