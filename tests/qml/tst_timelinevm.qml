import QtQuick
import QtTest
import KX

// A minimal timeline bound to timelineVM: one row per track, each row filled from its track's
// list model.
TestCase {
    id: testCase
    name: "TimelineViewModelRows"

    Component {
        id: timelineComponent
        Column {
            property alias videoRows: videoRows
            property alias audioRows: audioRows
            property alias textRows: textRows
            Repeater {
                id: videoRows
                model: timelineVM.videoTrackCount
                delegate: Row {
                    property string trackUuid: timelineVM.videoTrackUuidAt(index)
                    property alias slices: slices
                    Repeater {
                        id: slices
                        model: timelineVM.clipModelForVideoTrack(index)
                        delegate: Rectangle { width: 10; height: timelineVM.mainRowHeight }
                    }
                }
            }
            Repeater {
                id: audioRows
                model: timelineVM.audioTrackCount
                delegate: Row {
                    property alias items: items
                    Repeater {
                        id: items
                        model: timelineVM.musicModelForAudioTrack(index)
                        delegate: Rectangle { width: 10; height: timelineVM.pipRowHeight }
                    }
                }
            }
            Repeater {
                id: textRows
                model: timelineVM.subtitleTrackCount
                delegate: Row {
                    property alias items: items
                    Repeater {
                        id: items
                        model: timelineVM.subtitleModelForTrack(index)
                        delegate: Rectangle { width: 10; height: timelineVM.pipRowHeight }
                    }
                }
            }
        }
    }

    function test_rowPerTrack() {
        var timeline = createTemporaryObject(timelineComponent, testCase)
        verify(timeline !== null)
        compare(timeline.videoRows.count, 3)
        compare(timeline.audioRows.count, 1)
        compare(timeline.textRows.count, 1)
        compare(timeline.videoRows.itemAt(0).trackUuid, "main")
        compare(timeline.videoRows.itemAt(0).slices.count, 2)
        compare(timeline.videoRows.itemAt(1).slices.count, 1)
        compare(timeline.videoRows.itemAt(2).slices.count, 0)
        compare(timeline.audioRows.itemAt(0).items.count, 1)
        compare(timeline.textRows.itemAt(0).items.count, 2)
    }

    function test_newTrackAddsARow() {
        var timeline = createTemporaryObject(timelineComponent, testCase)
        var uuid = timelineVM.addAudioTrack()
        verify(uuid.length > 0)
        tryCompare(timeline.audioRows, "count", 2)
        verify(timelineVM.removeAudioTrack(uuid))
        tryCompare(timeline.audioRows, "count", 1)
    }

    function test_enumsAndProperties() {
        compare(TimelineViewModel.PinTracks, 1)
        timelineVM.scrollPolicy = TimelineViewModel.PinTracks
        compare(timelineVM.scrollPolicy, TimelineViewModel.PinTracks)
        timelineVM.scrollPolicy = TimelineViewModel.PinPlayhead
        compare(timelineVM.rulerPaddingFraction(), 0.5)
        verify(timelineVM.rulerTicks().length > 0)
    }
}
