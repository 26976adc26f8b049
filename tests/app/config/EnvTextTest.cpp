// The ".env" line format: what a line turns into, and the writer's inverse.
#include "app/config/EnvText.h"
#include "app/config/DebugEnvFile.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

struct ParseCase {
    const char* name;
    QByteArray input;
    QList<EnvEntry> expected;
};

class EnvTextParse : public ::testing::TestWithParam<ParseCase> { };

TEST_P(EnvTextParse, Lines)
{
    EXPECT_EQ(parseEnvText(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, EnvTextParse,
    ::testing::Values(ParseCase { "empty", "", {} }, ParseCase { "one", "A=1", { { "A", "1" } } },
        ParseCase { "trimmed", "  A  =  x y  \r\n", { { "A", "x y" } } },
        ParseCase { "crlf_and_blank_lines", "A=1\r\n\r\n\t\nB=2\r\n", { { "A", "1" }, { "B", "2" } } },
        ParseCase { "comments", "# A=1\n   # B=2\nC=3 # not a comment", { { "C", "3 # not a comment" } } },
        ParseCase { "split_at_first_equals", "URL=a=b==c", { { "URL", "a=b==c" } } },
        ParseCase { "no_equals_or_leading_equals", "JUSTTEXT\n=value\n  =x\nK=", { { "K", "" } } },
        ParseCase { "empty_key_after_trim_is_kept_out", "   =v", {} },
        ParseCase { "repeats_kept_in_order", "A=1\nA=2", { { "A", "1" }, { "A", "2" } } },
        ParseCase { "utf8", "NAME=\xe4\xbd\x9c\xe5\x93\x81", { { "NAME", QString::fromUtf8("作品") } } },
        ParseCase {
            "invalid_utf8_does_not_throw", QByteArray("A=\xff\xfe", 4), { { "A", QString(2, QChar(0xFFFD)) } } },
        ParseCase {
            "nul_inside", QByteArray("A=x\0y\nB=1", 9), { { "A", QString("x") + QChar(0) + "y" }, { "B", "1" } } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EnvText, BooleanSpellings)
{
    const struct {
        const char* text;
        bool ok;
        bool value;
    } cases[] = { { "1", true, true }, { "true", true, true }, { "TRUE", true, true }, { "Yes", true, true },
        { "0", true, false }, { "false", true, false }, { "No", true, false }, { "", false, false },
        { "2", false, false }, { "on", false, false }, { "yes!", false, false }, { "01", false, false } };
    for (const auto& c : cases) {
        bool ok = !c.ok;
        EXPECT_EQ(parseEnvBool(QString::fromLatin1(c.text), &ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
}

TEST(EnvText, FormatThenParseGivesTheEntriesBack)
{
    const QList<EnvEntry> entries { { "A", "1" }, { "B", "x=y" }, { "C", "" }, { "D", QString::fromUtf8("ü %1 %2") } };
    const QByteArray text = formatEnvText({ "first", "second" }, entries);
    EXPECT_TRUE(text.startsWith("# first\n# second\nA=1\n"));
    EXPECT_EQ(parseEnvText(text), entries);
}

TEST(DebugEnvFile, WrittenFileHasTwoCommentsThenEveryKeyInOrder)
{
    DebugOptionValues v;
    v.videoCutoutEnabled = false;
    v.postFilterBetaOverride = 0.02f;
    v.logLevel = "debug";
    const QByteArray text = formatDebugEnvFile(v, { { "FOREIGN_KEY", "kept" } });
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_GE(lines.size(), 21);
    EXPECT_TRUE(lines[0].startsWith("# "));
    EXPECT_TRUE(lines[1].startsWith("# "));
    const QList<QByteArray> expected {
        "KX_DEBUG_VIDEO_CUTOUT_ENABLED=0",
        "KX_DEBUG_CUTOUT_DEVICE_ID=-1",
        "KX_DEBUG_BODYFX_INFERENCE_PIXELS=0",
        "KX_DEBUG_BODYFX_BACKBONE_PIXELS=0",
        "KX_DEBUG_BODYFX_INFERENCE_STEP=1",
        "KX_DEBUG_BODYFX_MOTION_PERMILLE=0",
        "KX_DEBUG_BODYFX_EXPORT_FOLLOWS_PREVIEW=0",
        "KX_DEBUG_BODYFX_BACKBONE_WIDTH=0",
        "KX_DEBUG_BODYFX_MASK_CACHE_FRAMES=48",
        "KX_DEBUG_BODYFX_MIN_INFERENCE_INTERVAL_MS=0",
        "KX_DEBUG_POST_FILTER_BETA=0.02",
        "KX_DEBUG_LOG_LEVEL=debug",
        "KX_DEBUG_IGNORE_GPU_BUG_LIST=0",
        "KX_DEBUG_SHOW_BACKUP_MATERIALS_OPTION=0",
        "KX_DEBUG_IMPORT_PROGRESS_INCLUDES_THUMBNAILS=0",
        "KX_DEBUG_IMPORT_PROGRESS_INCLUDES_PROXY=0",
        "KX_DEBUG_LONG_GOP_AUTO_PROXY_DISABLED=0",
        "KX_DEBUG_DE_RODIZERO_RUVO=0",
        "FOREIGN_KEY=kept",
    };
    EXPECT_EQ(lines.mid(2, expected.size()), expected);
}

TEST(DebugEnvFile, ReadingAppliesTypesLimitsAndKeepsUnknownKeys)
{
    const QList<EnvEntry> entries {
        { "KX_DEBUG_VIDEO_CUTOUT_ENABLED", "no" },
        { "KX_DEBUG_CUTOUT_DEVICE_ID", "-7" },
        { "KX_DEBUG_BODYFX_INFERENCE_PIXELS", "100" },
        { "KX_DEBUG_BODYFX_MASK_CACHE_FRAMES", "100000" },
        { "KX_DEBUG_BODYFX_INFERENCE_STEP", "two" },
        { "KX_DEBUG_BODYFX_EXPORT_FOLLOWS_PREVIEW", "9" },
        { "KX_DEBUG_POST_FILTER_BETA", "0.5" },
        { "KX_DEBUG_LOG_LEVEL", "TRACE" },
        { "KX_DEBUG_IGNORE_GPU_BUG_LIST", "maybe" },
        { "KX_DEBUG_DE_RODIZERO_RUVO", "Yes" },
        { "OTHER", "1" },
        { "OTHER", "2" },
        { "KX_DEBUG_FUTURE", "x" },
    };
    test::LogCapture log;
    const DebugEnvContents c = readDebugEnvEntries(entries, DebugOptionValues {});
    EXPECT_FALSE(c.values.videoCutoutEnabled);
    EXPECT_EQ(c.values.videoCutoutDeviceId, -7) << "no range check";
    EXPECT_EQ(c.values.bodyFxInferencePixels, 16384);
    EXPECT_EQ(c.values.bodyFxMaskCacheFrames, 600);
    EXPECT_EQ(c.values.bodyFxInferenceStep, 1);
    EXPECT_EQ(c.values.bodyFxExportFollowsPreview, 1);
    EXPECT_FLOAT_EQ(c.values.postFilterBetaOverride, 0.05f);
    EXPECT_EQ(c.values.logLevel, "trace");
    EXPECT_EQ(c.logLevel, std::optional<QString>("trace"));
    EXPECT_EQ(c.logLevelText, "TRACE");
    EXPECT_FALSE(c.values.ignoreGpuBugList);
    EXPECT_TRUE(c.values.aiWorkflowMock);
    EXPECT_EQ(c.unknownEntries, (QList<EnvEntry> { { "OTHER", "2" }, { "KX_DEBUG_FUTURE", "x" } }));
    EXPECT_EQ(log.count(spdlog::level::warn, "DebugOptions: ignoring unparseable boolean 'maybe' in .env"), 1);
    EXPECT_EQ(log.count(spdlog::level::warn, "ignoring unparseable integer 'two'"), 1);
    EXPECT_EQ(log.count(spdlog::level::warn, "DebugOptions: ignoring unknown key 'OTHER' in .env"), 2);
}

TEST(DebugEnvFile, ExportFollowsPreviewAlsoTakesBooleanSpellings)
{
    const struct {
        const char* key;
        const char* text;
        int DebugOptionValues::*field;
        int base;
        int expected;
        bool warned;
    } cases[] = {
        { "KX_DEBUG_BODYFX_EXPORT_FOLLOWS_PREVIEW", "true", &DebugOptionValues::bodyFxExportFollowsPreview, 0, 1,
            false },
        { "KX_DEBUG_BODYFX_EXPORT_FOLLOWS_PREVIEW", "YES", &DebugOptionValues::bodyFxExportFollowsPreview, 0, 1,
            false },
        { "KX_DEBUG_BODYFX_EXPORT_FOLLOWS_PREVIEW", "No", &DebugOptionValues::bodyFxExportFollowsPreview, 1, 0, false },
        { "KX_DEBUG_BODYFX_EXPORT_FOLLOWS_PREVIEW", "-5", &DebugOptionValues::bodyFxExportFollowsPreview, 0, 1, false },
        { "KX_DEBUG_BODYFX_EXPORT_FOLLOWS_PREVIEW", "maybe", &DebugOptionValues::bodyFxExportFollowsPreview, 1, 1,
            true },
        // The other integers take numbers only.
        { "KX_DEBUG_BODYFX_INFERENCE_STEP", "true", &DebugOptionValues::bodyFxInferenceStep, 3, 3, true },
        { "KX_DEBUG_BODYFX_MOTION_PERMILLE", "yes", &DebugOptionValues::bodyFxMotionPerMille, 7, 7, true },
    };
    for (const auto& c : cases) {
        DebugOptionValues base;
        base.*c.field = c.base;
        test::LogCapture log;
        const DebugEnvContents read = readDebugEnvEntries({ { c.key, c.text } }, base);
        EXPECT_EQ(read.values.*c.field, c.expected) << c.key << "=" << c.text;
        EXPECT_EQ(log.count(spdlog::level::warn, "unparseable integer"), c.warned ? 1 : 0) << c.key << "=" << c.text;
    }
}

TEST(DebugEnvFile, RealValuesRoundTripInSinglePrecision)
{
    for (float v : { -1.0f, 0.0f, 0.02f, 0.0123f, 0.05f }) {
        bool ok = false;
        EXPECT_EQ(formatEnvReal(v).toFloat(&ok), v);
        EXPECT_TRUE(ok);
    }
    EXPECT_EQ(formatEnvReal(0.02f), "0.02");
    EXPECT_EQ(formatEnvReal(-1.0f), "-1");
}

} // namespace
} // namespace kx
