// Thumbnail batches (served sorted, one pass, as few seeks as possible, callbacks per request)
// and the keyframe list of the container index.
#include "core/media/MediaSourceReader.h"

#include "core/media/ReaderTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using kx::MediaSourceReader;
using kx::test::LogCapture;
using Request = MediaSourceReader::ThumbnailRequest;
using Response = MediaSourceReader::ThumbnailResponse;

class ReaderThumbnails : public ::testing::Test {
protected:
    void SetUp() override
    {
        clip_ = kx::test::makeClip(kx::test::h264Spec(30, 10.0, 60, false));
        ASSERT_EQ(reader_.open(clip_.string()), 0);
    }
    std::filesystem::path clip_;
    MediaSourceReader reader_;
};

Request at(std::int64_t us, bool keyframe = false)
{
    Request r;
    r.wantUs = us;
    r.seekToKeyframe = keyframe;
    return r;
}

TEST_F(ReaderThumbnails, AnswersMatchFfmpegsDecodeInRequestOrder)
{
    const auto ref = kx::test::referenceDecode(clip_);
    std::mt19937 rng(77);
    std::uniform_int_distribution<std::int64_t> anyTime(0, 9'900'000);
    std::vector<Request> requests;
    for (int i = 0; i < 30; ++i)
        requests.push_back(at(anyTime(rng)));
    std::vector<std::size_t> callbackOrder;
    std::vector<const kx::test::ReferenceFrame*> expected(requests.size());
    std::int64_t cursor = INT64_MIN;
    const auto responses = reader_.readVideoFramesAt(requests, [&](const Response& r, std::size_t index) {
        EXPECT_TRUE(r.ok);
        callbackOrder.push_back(index);
        // Within the 5 s window the batch decodes on from the previous answer; else it seeks.
        const std::int64_t want = requests[index].wantUs;
        const bool seeks = cursor == INT64_MIN || want < cursor || want - cursor > 5'000'000;
        for (const auto& f : ref) {
            if ((seeks || f.ptsUs > cursor) && f.ptsUs + 16'000 >= want) {
                expected[index] = &f;
                break;
            }
        }
        cursor = r.ptsUs;
    });
    ASSERT_EQ(responses.size(), requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        ASSERT_NE(expected[i], nullptr);
        EXPECT_TRUE(responses[i].ok);
        EXPECT_EQ(responses[i].rc, 0);
        EXPECT_EQ(responses[i].wantUs, requests[i].wantUs);
        EXPECT_EQ(responses[i].ptsUs, expected[i]->ptsUs) << "want " << requests[i].wantUs;
        EXPECT_EQ(kx::test::recordLuma(responses[i].frame), expected[i]->luma) << "want " << requests[i].wantUs;
    }
    // Served in ascending time.
    ASSERT_EQ(callbackOrder.size(), requests.size());
    for (std::size_t k = 1; k < callbackOrder.size(); ++k)
        EXPECT_LE(requests[callbackOrder[k - 1]].wantUs, requests[callbackOrder[k]].wantUs);
}

TEST_F(ReaderThumbnails, UnsortedRequestsAreSortedAndWarnedAboutOnce)
{
    LogCapture log;
    std::vector<std::size_t> order;
    auto record = [&](const Response&, std::size_t index) { order.push_back(index); };
    const auto responses = reader_.readVideoFramesAt({ at(3'000'000), at(1'000'000), at(2'000'000) }, record);
    EXPECT_EQ(order, (std::vector<std::size_t> { 1, 2, 0 }));
    EXPECT_EQ(responses[0].ptsUs, 3'000'000);
    EXPECT_EQ(responses[1].ptsUs, 1'000'000);
    EXPECT_EQ(responses[2].ptsUs, 2'000'000);
    reader_.readVideoFramesAt({ at(5'000'000), at(4'000'000) }, record);
    // Once per process (an earlier test in this process may have used it up already).
    EXPECT_LE(log.count("requests were not sorted by wantUs; sorted internally"), 1);
}

TEST_F(ReaderThumbnails, NearbyRequestsShareOneSeek)
{
    LogCapture log;
    const auto responses = reader_.readVideoFramesAt({ at(1'000'000), at(1'500'000), at(9'000'000) });
    for (const Response& r : responses)
        EXPECT_TRUE(r.ok);
    EXPECT_TRUE(log.contains("MediaSourceReader: batched 3 requests in 2 clusters"));
    EXPECT_TRUE(log.contains("seeks=2 "));
    EXPECT_TRUE(log.contains("aborted=false"));
}

TEST_F(ReaderThumbnails, KeyframeRequestsAlwaysSeek)
{
    LogCapture log;
    const auto responses = reader_.readVideoFramesAt({ at(1'000'000, true), at(3'500'000, true), at(3'600'000, true) });
    EXPECT_EQ(responses[0].ptsUs, 0);
    EXPECT_EQ(responses[1].ptsUs, 2'000'000);
    EXPECT_EQ(responses[2].ptsUs, 2'000'000);
    EXPECT_TRUE(log.contains("batched 3 requests in 3 clusters"));
}

TEST_F(ReaderThumbnails, RequestsPastTheEndFailAloneAndTheBatchGoesOn)
{
    std::vector<int> rcs;
    const auto responses = reader_.readVideoFramesAt({ at(9'950'000), at(12'000'000), at(12'500'000) },
        [&](const Response& r, std::size_t) { rcs.push_back(r.rc); });
    EXPECT_EQ(responses[0].ptsUs, 9'966'667);
    EXPECT_EQ(rcs, (std::vector<int> { 0, AVERROR_EOF, AVERROR_EOF }));
    EXPECT_EQ(responses[1].ptsUs, INT64_MIN);
    EXPECT_FALSE(responses[2].ok);
}

TEST_F(ReaderThumbnails, CancelStopsBeforeTheNextRequest)
{
    std::atomic<bool> cancel { false };
    int callbacks = 0;
    LogCapture log;
    const auto responses = reader_.readVideoFramesAt(
        { at(0), at(1'000'000), at(2'000'000) },
        [&](const Response&, std::size_t) {
            ++callbacks;
            cancel = true;
        },
        &cancel);
    EXPECT_EQ(callbacks, 1);
    EXPECT_TRUE(responses[0].ok);
    EXPECT_EQ(responses[1].rc, AVERROR(EINVAL));
    EXPECT_EQ(responses[2].rc, AVERROR(EINVAL));
    EXPECT_TRUE(log.contains("aborted=true"));
}

TEST_F(ReaderThumbnails, ViewsAndReleasedFrames)
{
    Request viewRequest = at(500'000);
    viewRequest.wantView = true;
    Request boxed = at(700'000);
    boxed.targetWidth = 80;
    boxed.targetHeight = 80;
    int checked = 0;
    const auto responses = reader_.readVideoFramesAt(
        { viewRequest, boxed },
        [&](const Response& r, std::size_t index) {
            if (index == 0) {
                EXPECT_NE(r.view.y, nullptr);
                EXPECT_EQ(r.view.width, 320);
                EXPECT_EQ(r.frame.width, 0); // delivered as a view only
            } else {
                EXPECT_EQ(r.view.y, nullptr);
                EXPECT_EQ(r.frame.width, 80);
                EXPECT_FALSE(r.frame.y.empty());
            }
            ++checked;
        },
        nullptr, true);
    EXPECT_EQ(checked, 2);
    EXPECT_EQ(responses[0].view.y, nullptr); // views live only inside the callback
    EXPECT_TRUE(responses[1].frame.y.empty()); // released after the callback
    EXPECT_TRUE(responses[1].ok);

    // Without a callback the frames stay in the responses and no view is made.
    const auto kept = reader_.readVideoFramesAt({ viewRequest }, {}, nullptr, true);
    EXPECT_EQ(kept[0].frame.width, 320);
    EXPECT_EQ(kept[0].view.y, nullptr);
}

TEST_F(ReaderThumbnails, BatchMovesTheCursorForLaterSingleReads)
{
    reader_.readVideoFramesAt({ at(1'000'000) });
    kx::VideoFrameYuv420 frame;
    ASSERT_EQ(reader_.readVideoFrameAt(1'050'000, frame), 0);
    EXPECT_FALSE(reader_.lastReadStats().didSeek);
    EXPECT_EQ(frame.ptsUs, 1'066'667);
    LogCapture log;
    reader_.readVideoFramesAt({ at(1'200'000) });
    EXPECT_TRUE(log.contains("batched 1 requests in 0 clusters"));
}

TEST_F(ReaderThumbnails, EmptyAndClosed)
{
    EXPECT_TRUE(reader_.readVideoFramesAt({}).empty());
    MediaSourceReader closed;
    const auto responses = closed.readVideoFramesAt({ at(0), at(1) });
    ASSERT_EQ(responses.size(), 2u);
    EXPECT_EQ(responses[0].rc, AVERROR(EINVAL));
    EXPECT_FALSE(responses[1].ok);
}

TEST(ReaderKeyframeTimes, MatchTheKeyframePacketsOfTheFile)
{
    const auto clip = kx::test::makeClip(kx::test::h264Spec(30, 10.0, 60, false));
    std::vector<std::int64_t> expected;
    for (const auto& p : kx::test::videoPackets(clip)) {
        if (p.key)
            expected.push_back(static_cast<std::int64_t>(p.ptsSec * 1e6 + 0.5));
    }
    MediaSourceReader reader;
    ASSERT_EQ(reader.open(clip.string()), 0);
    EXPECT_EQ(reader.getVideoKeyframeTimestampsUs(), expected);
    EXPECT_EQ(expected, (std::vector<std::int64_t> { 0, 2'000'000, 4'000'000, 6'000'000, 8'000'000 }));

    // A raw elementary stream has no index.
    const auto raw = kx::test::makeClip(kx::test::h264Spec(25, 1.0, 25, false, "h264"));
    ASSERT_EQ(reader.open(raw.string()), 0);
    LogCapture log;
    EXPECT_TRUE(reader.getVideoKeyframeTimestampsUs().empty());
    EXPECT_TRUE(log.contains("empty index for"));
    reader.close();
    EXPECT_TRUE(reader.getVideoKeyframeTimestampsUs().empty());
}

} // namespace
