// Two-layer HEVC with an alpha layer. No encoder in this FFmpeg build writes such streams, so the
// test assembles one: a colour stream and an alpha stream encoded alike with libx265 become the
// base layer (layer id 0) and the second layer (layer id 1) of one stream, with a configuration
// record whose VPS declares two layers and that carries the alpha layer's own SPS and PPS.
#include "av/decoder/AVDecoder.h"

#include "av/decoder/DemuxedStream.h"
#include "support/LogCapture.h"
#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using kx::AVDecoder;
using kx::HwMode;
using kx::test::DemuxedStream;
using kx::test::LogCapture;

constexpr int kFrames = 24;

std::filesystem::path hevcClip(const std::string& source)
{
    kx::test::ClipSpec spec;
    spec.width = 128;
    spec.height = 96;
    spec.durationSec = 1.0;
    spec.fpsNum = kFrames;
    spec.audio = false;
    spec.videoCodec = "libx265";
    spec.videoSource = source;
    spec.extraArgs = { "-x265-params", "log-level=error:bframes=0:scenecut=0:keyint=12" };
    return kx::test::makeClip(spec);
}

struct NalArray {
    std::uint8_t header;
    std::vector<Bytes> units;
};

std::vector<NalArray> parseArrays(const std::uint8_t* p, std::size_t size)
{
    std::vector<NalArray> arrays;
    std::size_t at = 23;
    for (int a = 0; a < p[22] && at + 3 <= size; ++a) {
        NalArray arr { p[at], {} };
        const int count = (p[at + 1] << 8) | p[at + 2];
        at += 3;
        for (int i = 0; i < count; ++i) {
            const std::size_t len = (p[at] << 8) | p[at + 1];
            at += 2;
            arr.units.emplace_back(p + at, p + at + len);
            at += len;
        }
        arrays.push_back(std::move(arr));
    }
    return arrays;
}

void appendArray(Bytes& out, const NalArray& a)
{
    out.push_back(a.header);
    out.push_back(static_cast<std::uint8_t>(a.units.size() >> 8));
    out.push_back(static_cast<std::uint8_t>(a.units.size()));
    for (const Bytes& u : a.units) {
        out.push_back(static_cast<std::uint8_t>(u.size() >> 8));
        out.push_back(static_cast<std::uint8_t>(u.size()));
        out.insert(out.end(), u.begin(), u.end());
    }
}

void setLayerOne(Bytes& nalUnit)
{
    nalUnit[1] = static_cast<std::uint8_t>((nalUnit[1] & 0x07) | (1 << 3));
}

// The colour record with its VPS declaring two layers, plus (optionally) the alpha stream's SPS
// and PPS moved to layer 1.
Bytes twoLayerConfig(const AVCodecParameters* color, const AVCodecParameters* alpha, bool withAlphaSps)
{
    auto base = parseArrays(color->extradata, static_cast<std::size_t>(color->extradata_size));
    std::vector<NalArray> extra;
    for (NalArray& a : base) {
        if ((a.header & 0x3f) == 32) {
            Bytes& vps = a.units.front();
            vps[2] = static_cast<std::uint8_t>(vps[2] & ~3); // vps_max_layers_minus1 = 1
            vps[3] = static_cast<std::uint8_t>((vps[3] & 0x0f) | 0x10);
        }
    }
    for (NalArray a : parseArrays(alpha->extradata, static_cast<std::size_t>(alpha->extradata_size))) {
        const int type = a.header & 0x3f;
        if (type != 34 && !(type == 33 && withAlphaSps))
            continue;
        for (Bytes& u : a.units)
            setLayerOne(u);
        extra.push_back(std::move(a));
    }
    Bytes out(color->extradata, color->extradata + 22);
    out.push_back(static_cast<std::uint8_t>(base.size() + extra.size()));
    for (const NalArray& a : base)
        appendArray(out, a);
    for (const NalArray& a : extra)
        appendArray(out, a);
    return out;
}

// The colour access unit followed by the alpha access unit's NAL units moved to layer 1.
AVPacket* twoLayerPacket(const AVPacket* color, const AVPacket* alpha)
{
    Bytes bytes(color->data, color->data + color->size);
    if (alpha) {
        std::size_t at = 0;
        while (at + 4 <= static_cast<std::size_t>(alpha->size)) {
            const std::size_t len = (std::size_t(alpha->data[at]) << 24) | (std::size_t(alpha->data[at + 1]) << 16)
                | (std::size_t(alpha->data[at + 2]) << 8) | alpha->data[at + 3];
            Bytes unit(alpha->data + at, alpha->data + at + 4 + len);
            unit[5] = static_cast<std::uint8_t>((unit[5] & 0x07) | (1 << 3));
            bytes.insert(bytes.end(), unit.begin(), unit.end());
            at += 4 + len;
        }
    }
    AVPacket* pkt = av_packet_alloc();
    av_new_packet(pkt, static_cast<int>(bytes.size()));
    std::memcpy(pkt->data, bytes.data(), bytes.size());
    pkt->pts = color->pts;
    pkt->dts = color->dts;
    pkt->duration = color->duration;
    pkt->flags = color->flags;
    return pkt;
}

Bytes lumaOf(const AVFrame* f, int plane)
{
    Bytes out;
    for (int y = 0; y < f->height; ++y)
        out.insert(
            out.end(), f->data[plane] + y * f->linesize[plane], f->data[plane] + y * f->linesize[plane] + f->width);
    return out;
}

std::vector<Bytes> referenceLuma(const std::filesystem::path& file)
{
    DemuxedStream in(file, AVMEDIA_TYPE_VIDEO);
    AVDecoder decoder(in.params());
    decoder.setForceSoftware(true);
    EXPECT_EQ(decoder.open(), 0);
    std::vector<Bytes> planes;
    auto keep = [&](AVFrame* f) {
        planes.push_back(lumaOf(f, 0));
        return 0;
    };
    while (const AVPacket* p = in.next())
        decoder.decode(p, keep);
    decoder.decode(nullptr, keep);
    return planes;
}

class AVDecoderHevcAlpha : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!avcodec_find_decoder(AV_CODEC_ID_HEVC))
            GTEST_SKIP() << "no HEVC decoder";
        colorFile_ = hevcClip("testsrc2");
        alphaFile_ = hevcClip("smptebars");
        color_ = std::make_unique<DemuxedStream>(colorFile_, AVMEDIA_TYPE_VIDEO);
        alpha_ = std::make_unique<DemuxedStream>(alphaFile_, AVMEDIA_TYPE_VIDEO);
        params_ = avcodec_parameters_alloc();
        avcodec_parameters_copy(params_, color_->params());
    }
    void TearDown() override { avcodec_parameters_free(&params_); }

    void useConfig(const Bytes& config)
    {
        av_freep(&params_->extradata);
        params_->extradata = static_cast<std::uint8_t*>(av_mallocz(config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(params_->extradata, config.data(), config.size());
        params_->extradata_size = static_cast<int>(config.size());
    }

    // Decodes the assembled stream (alpha units left out when withAlphaUnits is false).
    std::vector<AVFrame*> decodeTwoLayer(
        AVDecoder& decoder, bool withAlphaUnits, int* packetsBeforeFirstFrame = nullptr)
    {
        std::vector<AVFrame*> frames;
        int packets = 0;
        auto keep = [&](AVFrame* f) {
            if (frames.empty() && packetsBeforeFirstFrame)
                *packetsBeforeFirstFrame = packets;
            frames.push_back(av_frame_clone(f));
            return 0;
        };
        while (const AVPacket* c = color_->next()) {
            const AVPacket* a = alpha_->next();
            AVPacket* pkt = twoLayerPacket(c, withAlphaUnits ? a : nullptr);
            ++packets;
            EXPECT_GE(decoder.decode(pkt, keep), 0);
            av_packet_free(&pkt);
        }
        decoder.decode(nullptr, keep);
        return frames;
    }

    static void freeAll(std::vector<AVFrame*>& frames)
    {
        for (AVFrame* f : frames)
            av_frame_free(&f);
    }

    std::filesystem::path colorFile_;
    std::filesystem::path alphaFile_;
    std::unique_ptr<DemuxedStream> color_;
    std::unique_ptr<DemuxedStream> alpha_;
    AVCodecParameters* params_ = nullptr;
};

TEST_F(AVDecoderHevcAlpha, FramesCarryTheAlphaLayerAsFourthPlane)
{
    useConfig(twoLayerConfig(color_->params(), alpha_->params(), true));
    LogCapture log;
    AVDecoder decoder(params_);
    decoder.setHwModeOverride({ HwMode::NVDEC }); // alpha sources never use hardware
    ASSERT_EQ(decoder.open(), 0);
    EXPECT_TRUE(decoder.hasAlphaLayer());
    EXPECT_EQ(decoder.mode(), HwMode::Software);
    EXPECT_TRUE(log.contains("AVDecoder: HEVC alpha layer detected, opened as a Software base+alpha pair"));

    auto frames = decodeTwoLayer(decoder, true);
    const auto colorLuma = referenceLuma(colorFile_);
    const auto alphaLuma = referenceLuma(alphaFile_);
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(kFrames));
    ASSERT_EQ(colorLuma.size(), frames.size());
    ASSERT_EQ(alphaLuma.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(frames[i]->format, AV_PIX_FMT_YUVA420P) << i;
        EXPECT_EQ(lumaOf(frames[i], 0), colorLuma[i]) << "base luma of frame " << i;
        EXPECT_EQ(lumaOf(frames[i], 3), alphaLuma[i]) << "alpha of frame " << i;
    }
    freeAll(frames);
}

TEST_F(AVDecoderHevcAlpha, MissingAlphaSpsOpensTheWholeStreamInSoftware)
{
    useConfig(twoLayerConfig(color_->params(), alpha_->params(), false));
    LogCapture log;
    AVDecoder decoder(params_);
    ASSERT_EQ(decoder.open(), 0);
    EXPECT_FALSE(decoder.hasAlphaLayer());
    EXPECT_EQ(decoder.mode(), HwMode::Software);
    EXPECT_TRUE(log.contains("AVDecoder: HEVC alpha layer detected but the split failed; opened the two-layer stream "
                             "as Software"));
    auto frames = decodeTwoLayer(decoder, true);
    EXPECT_EQ(frames.size(), static_cast<std::size_t>(kFrames));
    for (AVFrame* f : frames)
        EXPECT_EQ(f->format, AV_PIX_FMT_YUV420P);
    freeAll(frames);
}

TEST_F(AVDecoderHevcAlpha, LaggingAlphaLayerIsDroppedAfterSixteenFrames)
{
    useConfig(twoLayerConfig(color_->params(), alpha_->params(), true));
    AVDecoder decoder(params_);
    ASSERT_EQ(decoder.open(), 0);
    ASSERT_TRUE(decoder.hasAlphaLayer());
    int packetsBeforeFirst = 0;
    auto frames = decodeTwoLayer(decoder, false, &packetsBeforeFirst);
    // Base frames wait for their alpha partner until more than 16 are queued.
    EXPECT_GE(packetsBeforeFirst, 17);
    EXPECT_EQ(frames.size(), static_cast<std::size_t>(kFrames));
    for (AVFrame* f : frames)
        EXPECT_EQ(f->format, AV_PIX_FMT_YUV420P);
    freeAll(frames);
}

TEST_F(AVDecoderHevcAlpha, PacketThatCannotBeSplitIsInvalidData)
{
    useConfig(twoLayerConfig(color_->params(), alpha_->params(), true));
    AVDecoder decoder(params_);
    ASSERT_EQ(decoder.open(), 0);
    AVPacket* pkt = av_packet_alloc();
    ASSERT_EQ(av_new_packet(pkt, 8), 0);
    const std::uint8_t bytes[8] = { 0x00, 0x00, 0x01, 0x00, 0x02, 0x01, 0xaa, 0xbb }; // claims 256 bytes
    std::memcpy(pkt->data, bytes, sizeof(bytes));
    LogCapture log;
    EXPECT_EQ(decoder.sendPacket(pkt), AVERROR_INVALIDDATA);
    EXPECT_TRUE(log.contains("AVDecoder: HEVC alpha packet could not be split into layers (size=8)"));
    av_packet_free(&pkt);
}

} // namespace
