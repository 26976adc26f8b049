import QtQuick
import QtTest
import KX

// Loading spinner, progress ring (by pixel probes on the arc) and the shimmer placeholder.
Item {
    id: root
    width: 400
    height: 300

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    Component {
        id: ringComponent
        ProgressRing {
            x: 20
            y: 20
            width: 80
            height: 80
            thickness: 8
            trackColor: "transparent"
            progressColor: "#FF0000"
        }
    }

    Component {
        id: spinnerComponent
        LoadingSpinner {}
    }

    Component {
        id: shimmerComponent
        ShimmerBlock {
            width: 100
            height: 22
        }
    }

    TestCase {
        id: testCase
        name: "Indicators"
        when: windowShown

        // Whether the stroke centre line at `deg` (0 at 3 o'clock, clockwise) is drawn in red.
        function redAt(ring, deg) {
            const image = grabImage(root)
            const a = deg * Math.PI / 180
            const px = ring.x + ring._cx + ring._r * Math.cos(a)
            const py = ring.y + ring._cy + ring._r * Math.sin(a)
            const ratio = root.Screen.devicePixelRatio > 0 ? root.Screen.devicePixelRatio : 1
            return image.red(Math.round(px * ratio), Math.round(py * ratio)) > 128
        }

        // Angles in degrees from 12 o'clock, clockwise: inside the arc and clearly outside it.
        function test_ring_percent_data() {
            return [
                { tag: "0 is a dot", percent: 0, on: [0], off: [30, 90, 180, 270, 330] },
                { tag: "25", percent: 25, on: [10, 45, 80], off: [120, 180, 270, 330] },
                { tag: "50", percent: 50, on: [10, 90, 170], off: [210, 270, 330] },
                { tag: "75", percent: 75, on: [10, 135, 260], off: [300, 330] },
                { tag: "100", percent: 100, on: [10, 90, 180, 270, 350], off: [] },
                { tag: "150", percent: 150, on: [10, 90, 180, 270, 350], off: [] }
            ]
        }

        function test_ring_percent(data) {
            const ring = createTemporaryObject(ringComponent, root, { percent: data.percent })
            waitForRendering(ring)
            for (const d of data.on)
                verify(redAt(ring, d - 90), data.tag + ": " + d + "° should be drawn")
            for (const d of data.off)
                verify(!redAt(ring, d - 90), data.tag + ": " + d + "° should be empty")
            verify(!ring._spinning)
        }

        function test_ring_mode_follows_percent() {
            const ring = createTemporaryObject(ringComponent, root, { percent: -1, spinDuration: 600000 })
            verify(ring._spinning)
            waitForRendering(ring)
            // The wedge starts at 12 o'clock and spans a quarter.
            verify(redAt(ring, -90 + 45))
            verify(!redAt(ring, -90 + 180))
            ring.percent = 30
            verify(!ring._spinning, "percent mode does not animate")
            compare(ring._startDeg, -90)
            fuzzyCompare(ring._sweepDeg, 108, 1e-9)
            ring._spin = 200
            ring.percent = -1
            verify(ring._spinning)
            verify(ring._spin < 5, "the wedge restarts at 12 o'clock, not at " + ring._spin)
            ring.percent = -5
            verify(ring._spinning)
        }

        function test_ring_hidden_does_not_animate() {
            const ring = createTemporaryObject(ringComponent, root, { percent: -1, spinDuration: 600000 })
            verify(ring._spinning)
            ring.visible = false
            verify(!ring._spinning)
            ring._spin = 123
            ring.visible = true
            verify(ring._spinning)
            verify(ring._spin < 5)
        }

        function test_ring_odd_sizes_data() {
            return [
                { tag: "0x0", w: 0, h: 0, t: 2.5, r: 0 },
                { tag: "33x20", w: 33, h: 20, t: 2.5, r: 10 - 1.25 },
                { tag: "thicker than the ring", w: 4, h: 4, t: 8, r: 0 }
            ]
        }

        function test_ring_odd_sizes(data) {
            const ring = createTemporaryObject(ringComponent, root,
                { width: data.w, height: data.h, thickness: data.t, percent: 40 })
            fuzzyCompare(ring._r, data.r, 1e-9)
            waitForRendering(ring)
            verify(ring.visible)
        }

        // ---- Spinner ----

        function test_spinner_geometry_data() {
            return [
                { tag: "24", size: 24, outer: 10, inner: 4.2, length: 5.8, width: 2.32 },
                { tag: "32", size: 32, outer: 14, inner: 5.88, length: 8.12, width: 3.248 },
                { tag: "33", size: 33, outer: 14.5, inner: 6.09, length: 8.41, width: 2.6912 },
                { tag: "48", size: 48, outer: 22, inner: 9.24, length: 12.76, width: 4.0832 },
                { tag: "0", size: 0, outer: 0, inner: 0, length: 0, width: 0 }
            ]
        }

        function test_spinner_geometry(data) {
            const spinner = createTemporaryObject(spinnerComponent, root, { width: data.size, height: data.size })
            fuzzyCompare(spinner._outerRadius, data.outer, 1e-9)
            fuzzyCompare(spinner._innerRadius, data.inner, 1e-9)
            fuzzyCompare(spinner._capsuleHeight, data.length, 1e-9)
            fuzzyCompare(spinner._capsuleWidth, data.width, 1e-9)
        }

        function test_spinner_non_square_uses_smaller_side() {
            const spinner = createTemporaryObject(spinnerComponent, root, { width: 60, height: 24 })
            fuzzyCompare(spinner._outerRadius, 10, 1e-9)
        }

        function test_spinner_ticks_only_while_running() {
            const spinner = createTemporaryObject(spinnerComponent, root, { tickInterval: 20 })
            compare(spinner.implicitWidth, 32)
            verify(!spinner.visible)
            verify(!spinner._ticking)
            wait(80)
            compare(spinner._angle, 0)
            spinner.running = true
            verify(spinner.visible)
            tryVerify(() => spinner._angle >= 90)
            spinner.running = false
            const stoppedAt = spinner._angle
            verify(!spinner.visible)
            verify(!spinner._ticking)
            compare(stoppedAt % 45, 0)
            wait(80)
            compare(spinner._angle, stoppedAt, "the pattern stays where it stopped")
            spinner.running = true
            compare(spinner._angle, stoppedAt)
            tryVerify(() => spinner._angle !== stoppedAt)
        }

        // ---- Shimmer ----

        function test_shimmer_restarts_after_visibility_toggle() {
            const shimmer = createTemporaryObject(shimmerComponent, root)
            const band = shimmer.children[1]
            compare(band.objectName, "band")
            compare(band.width, 60)
            tryVerify(() => band.x > 0, 2000)
            shimmer.visible = false
            let sweep = null
            for (let i = 0; i < shimmer.resources.length; ++i) {
                if (shimmer.resources[i].objectName === "sweep")
                    sweep = shimmer.resources[i]
            }
            verify(!sweep.running, "a hidden placeholder runs no animation")
            shimmer.visible = true
            verify(sweep.running)
            verify(band.x < -50, "the sweep starts again outside the left edge, not at " + band.x)
        }

        function test_shimmer_radius_and_zero_width() {
            const shimmer = createTemporaryObject(shimmerComponent, root, { radius: 4, width: 0 })
            compare(shimmer.children[0].radius, 4)
            compare(shimmer.children[1].radius, 0)
            compare(shimmer.children[1].width, 0)
            verify(shimmer.clip)
        }
    }
}
