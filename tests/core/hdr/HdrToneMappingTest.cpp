// Tone mapping of PQ and HLG pixels against the formulas worked out independently in double
// precision, plus the edge cases of the row operations and a real 10-bit PQ/HLG clip.
#include "core/hdr/HdrToneMapping.h"

#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using kx::pqToneMapTables;
using kx::toneMapHdrRow;
using kx::toneMapHlgRow;

// Reference model of the mapping, in double precision and without lookup tables.
struct Reference {
    static double pqLinear(int code)
    {
        const double c = code / 255.0;
        const double m1 = 2610.0 / 16384.0, m2 = 2523.0 / 4096.0 * 128.0;
        const double c1 = 3424.0 / 4096.0, c2 = 2413.0 / 4096.0 * 32.0, c3 = 2392.0 / 4096.0 * 32.0;
        const double d = std::pow(c, 1.0 / m2);
        return 100.0 * std::pow(std::max(d - c1, 0.0) / (c2 - c3 * d), 1.0 / m1);
    }
    static double hlgLinear(int code)
    {
        const double c = code / 255.0;
        const double a = 0.17883277, b = 1.0 - 4.0 * a, k = 0.5 - a * std::log(4.0 * a);
        const double e = c <= 0.5 ? c * c / 3.0 : (std::exp((c - k) / a) + b) / 12.0;
        return 12.0 * e;
    }
    static double filmic(double x)
    {
        const double A = 0.15, B = 0.50, C = 0.10, D = 0.20, E = 0.02, F = 0.30;
        return ((x * (A * x + C * B) + D * E) / (x * (A * x + B) + D * F)) - E / F;
    }
    static double display(double linear)
    {
        const double x = std::clamp(std::max(linear, 0.0), 0.0, 11.2);
        const double v = std::clamp(filmic(x) / filmic(11.2), 0.0, 1.0);
        return std::pow(v, 1.0 / 2.2) * 255.0;
    }
    static void matrixAndCurve(double r, double g, double b, double out[3])
    {
        out[0] = display(1.6605 * r - 0.5876 * g - 0.0728 * b);
        out[1] = display(-0.1246 * r + 1.1329 * g - 0.0083 * b);
        out[2] = display(-0.0182 * r - 0.1006 * g + 1.1187 * b);
    }
    static void pq(int r, int g, int b, double out[3]) { matrixAndCurve(pqLinear(r), pqLinear(g), pqLinear(b), out); }
    static void hlg(int r, int g, int b, double out[3])
    {
        const double lr = hlgLinear(r), lg = hlgLinear(g), lb = hlgLinear(b);
        const double y = (0.2627 * lr + 0.678 * lg + 0.0593 * lb) * 2000.0;
        const double gain = std::pow(std::max(y, 0.0), 0.2) * 0.1; // (24000 c^2)^0.2 / 10 with c^2 = Y / 24000
        matrixAndCurve(lr * gain, lg * gain, lb * gain, out);
    }
};

TEST(HdrToneMappingTables, MatchTheTransferFunctions)
{
    const auto& t = pqToneMapTables();
    for (int i = 0; i < 256; ++i) {
        const double pq = Reference::pqLinear(i);
        EXPECT_NEAR(t.pqLinear[static_cast<std::size_t>(i)], pq, 1e-4 + pq * 1e-3) << "code " << i;
        const double hlg = Reference::hlgLinear(i);
        EXPECT_NEAR(t.hlgLinear[static_cast<std::size_t>(i)], hlg, 1e-5 + hlg * 1e-4) << "code " << i;
    }
    EXPECT_FLOAT_EQ(t.pqLinear[0], 0.0f);
    EXPECT_NEAR(t.pqLinear[255], 100.0f, 0.01f); // 10000 cd/m2
    EXPECT_NEAR(t.hlgLinear[255], 12.0f, 1e-3f);
    EXPECT_EQ(t.output[0], 0);
    EXPECT_EQ(t.output[4095], 255);
    for (std::size_t i = 1; i < t.output.size(); ++i) {
        ASSERT_GE(t.output[i], t.output[i - 1]) << "output curve must not fall at " << i;
    }
    for (int i = 0; i < 4096; i += 13) {
        const double c = i / 4095.0;
        EXPECT_NEAR(t.output[static_cast<std::size_t>(i)], Reference::display(11.2 * c * c), 0.51) << i;
        EXPECT_NEAR(t.hlgGain[static_cast<std::size_t>(i)], std::pow(24000.0 * c * c, 0.2) * 0.1, 1e-4) << i;
    }
}

TEST(HdrToneMappingTables, ConcurrentCallersSeeOneCompleteRecord)
{
    std::vector<const kx::PqToneMapTables*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = &pqToneMapTables(); });
    }
    for (auto& th : threads) {
        th.join();
    }
    for (const auto* p : seen) {
        ASSERT_EQ(p, &pqToneMapTables());
    }
    EXPECT_EQ(pqToneMapTables().output[4095], 255);
}

// Every combination of a coarse grid of code values, mapped as RGB24, against the reference
// model. One step of the output table is worth about one byte in the darks, so allow 2.
struct GridCase {
    const char* name;
    int transfer;
};

class HdrToneMappingGrid : public ::testing::TestWithParam<GridCase> { };

TEST_P(HdrToneMappingGrid, FollowsReferenceWithinTwoCodeValues)
{
    std::vector<int> codes;
    for (int c = 0; c < 256; c += 15) {
        codes.push_back(c);
    }
    codes.push_back(255);
    std::vector<std::uint8_t> rgb;
    for (int r : codes) {
        for (int g : codes) {
            for (int b : codes) {
                rgb.push_back(static_cast<std::uint8_t>(r));
                rgb.push_back(static_cast<std::uint8_t>(g));
                rgb.push_back(static_cast<std::uint8_t>(b));
            }
        }
    }
    const auto input = rgb;
    toneMapHdrRow(rgb.data(), static_cast<std::int64_t>(rgb.size() / 3), 3, 0, 1, 2, GetParam().transfer);
    int worst = 0;
    for (std::size_t p = 0; p < rgb.size(); p += 3) {
        double want[3];
        if (GetParam().transfer == kx::kTransferPq) {
            Reference::pq(input[p], input[p + 1], input[p + 2], want);
        } else {
            Reference::hlg(input[p], input[p + 1], input[p + 2], want);
        }
        for (int ch = 0; ch < 3; ++ch) {
            const int diff = static_cast<int>(std::lround(std::abs(rgb[p + static_cast<std::size_t>(ch)] - want[ch])));
            worst = std::max(worst, diff);
            ASSERT_LE(diff, 2) << "in " << int(input[p]) << "," << int(input[p + 1]) << "," << int(input[p + 2])
                               << " channel " << ch << " got " << int(rgb[p + static_cast<std::size_t>(ch)]) << " want "
                               << want[ch];
        }
    }
    RecordProperty("worst_difference", worst);
}

INSTANTIATE_TEST_SUITE_P(Transfers, HdrToneMappingGrid,
    ::testing::Values(GridCase { "Pq", kx::kTransferPq }, GridCase { "Hlg", kx::kTransferHlg }),
    [](const ::testing::TestParamInfo<GridCase>& info) { return std::string(info.param.name); });

TEST(HdrToneMappingRow, BlackStaysBlack)
{
    for (int transfer : { kx::kTransferPq, kx::kTransferHlg }) {
        std::uint8_t px[3] = { 0, 0, 0 };
        toneMapHdrRow(px, 1, 3, 0, 1, 2, transfer);
        EXPECT_EQ(px[0], 0);
        EXPECT_EQ(px[1], 0);
        EXPECT_EQ(px[2], 0);
    }
}

TEST(HdrToneMappingRow, PqPeakWhiteIsFullWhite)
{
    std::uint8_t px[3] = { 255, 255, 255 };
    toneMapHdrRow(px, 1, 3, 0, 1, 2, kx::kTransferPq);
    // 100 x (1.6605 - 0.5876 - 0.0728) is about 100: far beyond 11.2, so index 4095.
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 255);
    EXPECT_EQ(px[2], 255);
}

TEST(HdrToneMappingRow, NegativeMatrixResultMapsToEntryZero)
{
    // Pure BT.2020 green lies outside BT.709: its red and blue come out of the matrix negative.
    std::uint8_t px[3] = { 0, 200, 0 };
    toneMapHdrRow(px, 1, 3, 0, 1, 2, kx::kTransferPq);
    EXPECT_EQ(px[0], pqToneMapTables().output[0]);
    EXPECT_EQ(px[2], pqToneMapTables().output[0]);
    EXPECT_GT(px[1], 0);
}

TEST(HdrToneMappingRow, HlgPeakUsesTheLastGainEntry)
{
    const auto& t = pqToneMapTables();
    std::uint8_t px[3] = { 255, 255, 255 };
    toneMapHlgRow(px, 1, 3, 0, 1, 2);
    const float gain = t.hlgGain[4095];
    const float l = t.hlgLinear[255] * gain;
    std::uint8_t want[3];
    kx::toneMapLinearToBytes(t, l, l, l, want[0], want[1], want[2]);
    EXPECT_EQ(px[0], want[0]);
    EXPECT_EQ(px[1], want[1]);
    EXPECT_EQ(px[2], want[2]);
}

TEST(HdrToneMappingRow, OtherTransfersAndNullBufferChangeNothing)
{
    std::vector<std::uint8_t> row(256 * 3);
    for (std::size_t i = 0; i < row.size(); ++i) {
        row[i] = static_cast<std::uint8_t>(i * 7);
    }
    const auto before = row;
    for (int transfer : { 1, 2, 14, 0, 17, 19 }) {
        toneMapHdrRow(row.data(), 256, 3, 0, 1, 2, transfer);
        EXPECT_EQ(row, before) << "transfer " << transfer;
    }
    toneMapHdrRow(nullptr, 256, 3, 0, 1, 2, kx::kTransferPq);
    toneMapHlgRow(nullptr, 256, 3, 0, 1, 2);
}

TEST(HdrToneMappingRow, BgraMapsColourInPlaceAndLeavesAlpha)
{
    // Two pixels of B, G, R, A; the RGB24 copy of the same colours is the expectation.
    std::uint8_t bgra[8] = { 40, 160, 220, 77, 250, 10, 90, 3 };
    std::uint8_t rgb[6] = { 220, 160, 40, 90, 10, 250 };
    for (int transfer : { kx::kTransferPq, kx::kTransferHlg }) {
        std::uint8_t a[8];
        std::uint8_t b[6];
        std::copy(std::begin(bgra), std::end(bgra), a);
        std::copy(std::begin(rgb), std::end(rgb), b);
        toneMapHdrRow(a, 2, 4, 2, 1, 0, transfer);
        toneMapHdrRow(b, 2, 3, 0, 1, 2, transfer);
        EXPECT_EQ(a[3], 77);
        EXPECT_EQ(a[7], 3);
        EXPECT_EQ(a[2], b[0]);
        EXPECT_EQ(a[1], b[1]);
        EXPECT_EQ(a[0], b[2]);
        EXPECT_EQ(a[6], b[3]);
        EXPECT_EQ(a[5], b[4]);
        EXPECT_EQ(a[4], b[5]);
        EXPECT_NE(a[2], 220); // the colour was actually mapped
    }
}

// A real 10-bit clip, as FFmpeg's scaler hands it over (non-linear RGB in BT.2020), is mapped
// within the reference model's tolerance and lands in a plausible SDR range.
struct ClipCase {
    const char* name;
    const char* trc;
    int transfer;
};

class HdrToneMappingClip : public ::testing::TestWithParam<ClipCase> { };

TEST_P(HdrToneMappingClip, FrameDecodedByFfmpegFollowsReference)
{
    kx::test::ClipSpec recipe;
    recipe.width = 64;
    recipe.height = 48;
    recipe.durationSec = 0.2;
    recipe.audio = false;
    recipe.videoCodec = "libx265";
    recipe.tenBit = true;
    recipe.extraArgs = { "-color_trc", GetParam().trc, "-color_primaries", "bt2020", "-colorspace", "bt2020nc" };
    const auto clip = kx::test::makeClip(recipe);
    ASSERT_NE(kx::test::ffprobe(clip, "v:0", "stream=color_transfer").find(GetParam().trc), std::string::npos);

    int rc = -1;
    const std::string raw = kx::test::runProgram(
        { KX_FFMPEG, "-v", "error", "-i", clip.string(), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-" },
        &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(raw.size(), std::size_t(64 * 48 * 3));
    std::vector<std::uint8_t> px(raw.begin(), raw.end());
    const auto input = px;
    toneMapHdrRow(px.data(), 64 * 48, 3, 0, 1, 2, GetParam().transfer);
    int changed = 0;
    for (std::size_t p = 0; p < px.size(); p += 3) {
        double want[3];
        if (GetParam().transfer == kx::kTransferPq) {
            Reference::pq(input[p], input[p + 1], input[p + 2], want);
        } else {
            Reference::hlg(input[p], input[p + 1], input[p + 2], want);
        }
        for (int ch = 0; ch < 3; ++ch) {
            const auto got = px[p + static_cast<std::size_t>(ch)];
            ASSERT_NEAR(got, want[ch], 2.0) << "pixel " << p / 3 << " channel " << ch;
            changed += got != input[p + static_cast<std::size_t>(ch)];
        }
    }
    EXPECT_GT(changed, 0);
}

INSTANTIATE_TEST_SUITE_P(Transfers, HdrToneMappingClip,
    ::testing::Values(
        ClipCase { "Pq", "smpte2084", kx::kTransferPq }, ClipCase { "Hlg", "arib-std-b67", kx::kTransferHlg }),
    [](const ::testing::TestParamInfo<ClipCase>& info) { return std::string(info.param.name); });

} // namespace
