// Nested records of the page: transition, mask, filter and effects, keyframes, slice media records.
#include "support/LogCapture.h"

#include "project/storage/Serialization.h"
#include "utils/json/ProjectPaths.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kx {
namespace {

using Json = nlohmann::json;

template <typename T> T read(const Json& j)
{
    T value {};
    from_json(j, value);
    return value;
}

template <typename T> Json write(const T& value)
{
    Json j;
    to_json(j, value);
    return j;
}

// ---- Transition ----

TEST(TransitionJson, LoopLengthSecondsAndConditionalKeys)
{
    const TransitionModel t = read<TransitionModel>(Json { { "type", 5 }, { "loopLength", 1.5 } });
    EXPECT_EQ(toInt(t.type), 5);
    EXPECT_EQ(t.loopLength, 1500000);
    EXPECT_EQ(write(t).at("loopLength"), 1.5);
    EXPECT_EQ(read<TransitionModel>(Json { { "loopLength", 0.0000004 } }).loopLength, 0);
    EXPECT_EQ(write(read<TransitionModel>(Json { { "type", 5 } })), (Json { { "type", 5 }, { "intervalUs", 0 } }));
    EXPECT_EQ(write(TransitionModel {}).size(), 2u);
}

TEST(TransitionJson, NonObjectsAndBooleans)
{
    for (const Json& v : { Json(nullptr), Json(3), Json::array() })
        EXPECT_EQ(read<TransitionModel>(v), TransitionModel {}) << v.dump();
    const TransitionModel t = read<TransitionModel>(Json { { "intensity", true } });
    EXPECT_EQ(t.intensity, 1.0f);
    EXPECT_FALSE(write(t).contains("intensity"));
    EXPECT_THROW(read<TransitionModel>(Json { { "intervalUs", true } }), Json::type_error);
    TransitionModel f;
    f.intensity = 0.8f;
    EXPECT_EQ(write(f).at("intensity").get<double>(), static_cast<double>(0.8f));
}

// ---- Mask ----

struct MaskCodeCase {
    const char* name;
    int stored;
    int type;
    bool inverted;
    int written;
};

class MaskCodes : public ::testing::TestWithParam<MaskCodeCase> { };

TEST_P(MaskCodes, DecodeAndEncode)
{
    const MaskCodeCase& c = GetParam();
    const MaskModel m = read<MaskModel>(Json { { "type", c.stored } });
    EXPECT_EQ(m.type, c.type);
    EXPECT_EQ(m.isForward, c.inverted);
    EXPECT_EQ(write(m).at("type"), c.written);
}

const MaskCodeCase kMaskCodes[] = {
    { "rectangle", 7, 4, false, 7 },
    { "rectangle_inverted", 8, 4, true, 8 },
    { "line", 1, 1, false, 1 },
    { "line_inverted", 2, 1, true, 2 },
    { "hourglass", 47, 24, false, 47 },
    { "hourglass_inverted", 48, 24, true, 48 },
    { "bookmark", 31, 16, false, 31 },
    { "beyond_shapes", 49, 0, false, 0 },
    { "custom_svg_inverted", 10002, 5001, true, 10002 },
    { "raw_5001_is_unknown", 5001, 0, false, 0 },
    { "negative_even", -2, 0, true, 0 },
    { "lowest_int", -2147483647 - 1, 0, true, 0 },
};

INSTANTIATE_TEST_SUITE_P(Codes, MaskCodes, ::testing::ValuesIn(kMaskCodes),
    [](const ::testing::TestParamInfo<MaskCodeCase>& info) { return std::string(info.param.name); });

TEST(MaskJson, CustomShapePathRules)
{
    const MaskModel noPath = read<MaskModel>(Json { { "type", 20002 } });
    EXPECT_EQ(noPath.type, 20001);
    EXPECT_TRUE(noPath.isForward);
    ASSERT_TRUE(noPath.maskPath);
    EXPECT_EQ(noPath.maskPath->subpaths, defaultCustomShapeSubpaths());
    EXPECT_TRUE(write(noPath).contains("maskPath"));
    const MaskModel emptySubpaths
        = read<MaskModel>(Json { { "type", 20001 }, { "maskPath", { { "subpaths", Json::array() } } } });
    EXPECT_EQ(emptySubpaths.maskPath->subpaths, defaultCustomShapeSubpaths());
    EXPECT_EQ(rectangleCustomShapeSubpaths(0.25, 0.25), defaultCustomShapeSubpaths());

    const MaskModel circle = read<MaskModel>(Json { { "type", 5 }, { "maskPath", { { "subpaths", { {} } } } } });
    EXPECT_EQ(circle.type, 3);
    EXPECT_FALSE(circle.maskPath);
    EXPECT_FALSE(write(circle).contains("maskPath"));

    const Json point = { { "x", 0.5 }, { "inHandleX", 0.1 }, { "corner", false } };
    const MaskModel custom = read<MaskModel>(
        Json { { "type", 20001 }, { "maskPath", { { "subpaths", { { { "points", { point } } } } } } } });
    const Json written = write(custom).at("maskPath").at("subpaths").at(0).at("points").at(0);
    EXPECT_EQ(written, (Json { { "x", 0.5 }, { "y", 0.0 }, { "corner", false }, { "inHandleX", 0.1 } }));
    EXPECT_EQ(read<MaskModel>(Json { { "type", true } }).type, 1);
    EXPECT_THROW(read<MaskModel>(Json { { "flipVertical", 1 } }), Json::type_error);
    EXPECT_EQ(write(MaskModel {}).at("areaHight"), 0.5);
}

// ---- Filter, adjustments, effects, animations ----

TEST(FilterJson, AdjustmentEntriesAndLegacyNames)
{
    const Json doc = { { "type", 2000 }, { "filterId", 0 }, { "id", 77 },
        { "adjustArray",
            { { { "name", "Sharpen" }, { "value", 0.3 } }, { { "name", "exposure" }, { "value", 0.1 } }, 5,
                { { "name", "Contrast" }, { "value", 0 } } } } };
    const FilterState f = read<FilterState>(doc);
    EXPECT_EQ(f.filterId, 77);
    ASSERT_EQ(f.adjustArray.size(), 2u);
    EXPECT_EQ(f.adjustArray[0].name, "sharpness");
    EXPECT_EQ(f.extraAdjustArray, "[{\"name\":\"exposure\",\"value\":0.1}]");
    const Json out = write(f);
    EXPECT_FALSE(out.contains("id"));
    EXPECT_EQ(out.at("filterId"), 77);
    // Zero values are dropped; unknown entries follow the known ones.
    EXPECT_EQ(out.at("adjustArray"),
        (Json { { { "name", "Sharpen" }, { "value", 0.3 } }, { { "name", "exposure" }, { "value", 0.1 } } }));
}

TEST(FilterJson, TypeNormalisedOnWrite)
{
    FilterState f;
    f.type = 5;
    f.filterId = 12;
    EXPECT_EQ(write(f).at("type"), 2000);
    f.filterId = 0;
    f.path = "/lut.cube";
    EXPECT_EQ(write(f).at("type"), 3000);
    f.path.clear();
    EXPECT_EQ(write(f).at("type"), 0);
    f.type = 3000;
    EXPECT_EQ(write(f).at("type"), 3000);
}

TEST(FilterJson, HslEntryVersionSurvivesOnlyWithValues)
{
    const Json doc = { { "adjustArray",
        { { { "name", "HSL" }, { "version", 3 },
            { "valueMap", { { "crimson", { { "l", 0.5 } } }, { "red", "bad" } } } } } } };
    const FilterState f = read<FilterState>(doc);
    EXPECT_EQ(f.hslVersion, 3);
    EXPECT_EQ(f.hsl[23], 0.5);
    const Json out = write(f).at("adjustArray").at(0);
    EXPECT_EQ(out.at("valueMap"), (Json { { "crimson", { { "h", 0.0 }, { "s", 0.0 }, { "l", 0.5 } } } }));
    FilterState zero = f;
    zero.hsl.fill(0.0);
    EXPECT_EQ(read<FilterState>(write(zero)).hslVersion, 1);
}

TEST(FilterAdjustmentsJson, WritesOnlyNonZeroValues)
{
    FilterAdjustments a;
    a.values[FilterAdjustments::Hue] = 0.4;
    EXPECT_EQ(write(a), (Json { { "hue", 0.4 } }));
    a.values[FilterAdjustments::HslBegin + 23] = 0.2;
    EXPECT_FALSE(a.isNeutral());
    EXPECT_EQ(read<FilterAdjustments>(write(a)), a);
    EXPECT_EQ(read<FilterAdjustments>(Json { { "hslValueMap", 3 } }), FilterAdjustments {});
}

TEST(FxAndAnimationJson, ParamsAndRawKeys)
{
    FxParameters fx = read<FxParameters>(Json { { "uniqueKey", "k" }, { "params", { { "a", 1 } } } });
    EXPECT_EQ(fx.params.at("a"), 1.0);
    fx.params.clear();
    EXPECT_FALSE(write(fx).contains("params"));
    EXPECT_THROW(read<FxParameters>(Json { { "params", { { "a", "x" } } } }), Json::type_error);
    EXPECT_THROW(read<FxParameters>(Json { { "params", 3 } }), Json::type_error);

    const AnimatorParameters a
        = read<AnimatorParameters>(Json { { "foo", 1 }, { "inItem", { { "type", 2 }, { "foo", 2 } } } });
    const Json out = write(a);
    EXPECT_EQ(out.at("foo"), 1);
    EXPECT_EQ(out.at("inItem"), (Json { { "type", 2 }, { "interval", 0.0 } }));
    EXPECT_EQ(out.at("outItem").at("interval").dump(), "0.0");
}

// ---- Keyframes ----

TEST(KeyframeJson, InterpolationRules)
{
    const auto interp = [](const Json& j) { return read<Keyframe>(j); };
    EXPECT_EQ(interp(Json { { "interpolateType", 2147483647 } }).interpolateType, 0);
    EXPECT_EQ(interp(Json { { "interpolateType", -5 } }).interpolateType, 0);
    const Keyframe seven = interp(Json { { "interpolateType", 7 } });
    EXPECT_EQ(seven.interpolateType, 7);
    EXPECT_EQ(seven.interpolation, 0);
    EXPECT_EQ(write(seven).at("interpolateType"), 7);
    EXPECT_EQ(interp(Json { { "interpolateType", 2 } }).interpolation, 2);
    EXPECT_TRUE(interp(Json { { "interpolateType", 1 }, { "curvePoints", Json::array({ 1 }) } }).curvePoints.empty());
    for (const Json& curve : { Json::array(), Json("text"), Json::array({ { { "start", 0 } } }) }) {
        const Keyframe k = interp(Json { { "interpolateType", 90000 }, { "curvePoints", curve } });
        EXPECT_EQ(k.interpolateType, 0) << curve.dump();
        EXPECT_TRUE(k.curvePoints.empty());
        EXPECT_FALSE(write(k).contains("curvePoints"));
    }
}

Json segment(double start, double length, double fromX, double toX)
{
    return Json { { "start", start }, { "length", length }, { "fromPoint", { { "x", fromX }, { "y", 0 } } },
        { "toPoint", { { "x", toX }, { "y", 1 } } }, { "controlPoint1", { { "x", 0.2 }, { "y", 0.2 } } },
        { "controlPoint2", { { "x", 0.8 }, { "y", 0.8 } } }, { "extra", "kept" } };
}

TEST(KeyframeJson, CurveSegmentsAreFilteredAndNormalised)
{
    const Json three = Json::array({ segment(0, 0.3, 0, 0.3), segment(0.3, 0, 0.3, 0.6), segment(0.3, 0.7, 0.3, 1) });
    std::string normalized;
    EXPECT_EQ(parseCurveSegments(three.dump(), &normalized).size(), 2);
    EXPECT_EQ(normalized, Json::array({ three[0], three[2] }).dump());
    // All valid: the text is kept byte for byte, spacing included.
    const std::string spaced = "[ " + three[0].dump() + " ]";
    EXPECT_EQ(parseCurveSegments(spaced, &normalized).size(), 1);
    EXPECT_EQ(normalized, spaced);
    EXPECT_TRUE(parseCurveSegments("not json", &normalized).isEmpty());
    Json boolX = segment(0, 1, 0, 1);
    boolX["fromPoint"]["x"] = false;
    EXPECT_TRUE(parseCurveSegments(Json::array({ boolX }).dump()).isEmpty());

    const Keyframe k = read<Keyframe>(Json { { "interpolateType", 90000 }, { "curvePoints", three } });
    EXPECT_EQ(k.interpolateType, 90000);
    EXPECT_EQ(k.curvePoints, Json::array({ three[0], three[2] }).dump());
}

TEST(KeyframeJson, ConditionalKeysAndTypes)
{
    Keyframe k;
    Json j = write(k);
    EXPECT_FALSE(j.contains("scaleX"));
    EXPECT_FALSE(j.contains("volume"));
    EXPECT_FALSE(j.contains("textBold"));
    EXPECT_FALSE(j.contains("blur"));
    k.textBold = 0;
    k.filterAdjust = FilterAdjustments {};
    j = write(k);
    EXPECT_EQ(j.at("textBold"), 0);
    EXPECT_FALSE(j.contains("filterAdjust"));
    EXPECT_TRUE(read<Keyframe>(Json { { "filterAdjust", Json::object() } }).filterAdjust.has_value());
    EXPECT_EQ(read<Keyframe>(Json { { "type", true } }).type, 1);
    EXPECT_THROW(read<Keyframe>(Json { { "positionX", "0.5" } }), Json::type_error);
    EXPECT_THROW(read<Keyframe>(Json { { "timeOffsetUs", false } }), Json::type_error);
    EXPECT_EQ(read<Keyframe>(Json { { "scaleX", true } }).scaleX, 1.0f);
    const Keyframe border = read<Keyframe>(Json { { "borderModel", Json::object() } });
    EXPECT_EQ(border.borderModel.hexColor, "FFFFFFFF");
    EXPECT_EQ(border.borderModel.width, 0.0);
    EXPECT_EQ(write(border).at("borderModel"), (Json { { "hexColor", "FFFFFFFF" }, { "width", 0.0 } }));
}

TEST(KeyframeContextJson, SortingFlagAndEmptyTest)
{
    const Json doc = { { "keyframeArray",
        { { { "timeOffsetUs", 300 } }, { { "timeOffsetUs", -10 } }, 5, { { "timeOffsetUs", 100 } } } } };
    const KeyframeContext c = read<KeyframeContext>(doc);
    ASSERT_EQ(c.keyframeArray.size(), 4u);
    EXPECT_EQ(c.keyframeArray[0].timeOffsetUs, -10);
    EXPECT_EQ(c.keyframeArray[3].timeOffsetUs, 300);
    EXPECT_FALSE(c.windowsFilterGradeInNodes);
    EXPECT_TRUE(write(c).at("windowsFilterGradeInNodes").get<bool>());

    KeyframeContext emptyList;
    const Json written = write(emptyList);
    EXPECT_FALSE(written.contains("keyframeArray"));
    EXPECT_FALSE(written.contains("windowsFilterGradeInNodes"));
    EXPECT_TRUE(emptyList.isEmpty());
    emptyList.original.interpolation = 3; // never stored, so still empty
    EXPECT_TRUE(emptyList.isEmpty());
    emptyList.original.alpha = 0.5;
    EXPECT_FALSE(emptyList.isEmpty());

    const KeyframeContext svg = read<KeyframeContext>(Json { { "maskSVGInfo", "string" } });
    EXPECT_TRUE(svg.maskSVGInfo.empty());
    const KeyframeContext obj = read<KeyframeContext>(Json { { "maskSVGInfo", { { "k", 1 } } } });
    EXPECT_EQ(write(obj).at("maskSVGInfo"), (Json { { "k", 1 } }));
}

// ---- Slice media records ----

TEST(MediaInfoJson, SourcePathAndConditionalKeys)
{
    const VideoSliceSourceRecord m
        = read<VideoSliceSourceRecord>(Json { { "imagePath", "" }, { "videoPath", "/a/b.mp4" }, { "gopUs", -3 } });
    EXPECT_EQ(m.imagePath, "/a/b.mp4");
    const Json out = write(m);
    EXPECT_EQ(out.at("imagePath"), "/a/b.mp4");
    for (const char* key : { "videoPath", "imagePreviewFrameCount", "gopUs", "name", "isGif" })
        EXPECT_FALSE(out.contains(key)) << key;
    EXPECT_EQ(read<VideoSliceSourceRecord>(Json::object()).type, 1002);
}

TEST(MediaInfoJson, ProjectPathsFollowTheThreadBase)
{
    VideoSliceSourceRecord m;
    m.imagePath = "C:/p/1/Asset/a.mp4";
    m.imagePreviewPath = "D:/x.png";
    {
        ScopedPathBaseDir base("C:/p/1");
        const Json j = write(m);
        EXPECT_EQ(j.at("imagePath"), "kxTargetDirectory:///Asset/a.mp4");
        EXPECT_EQ(j.at("imagePreviewPath"), "D:/x.png");
        EXPECT_EQ(read<VideoSliceSourceRecord>(j), m);
    }
    EXPECT_EQ(write(m).at("imagePath"), "C:/p/1/Asset/a.mp4");
    EXPECT_EQ(read<VideoSliceSourceRecord>(Json { { "imagePath", "kxTargetDirectory:///Asset\\b.mp4" } }).imagePath,
        "kxTargetDirectory:///Asset\\b.mp4");
}

TEST(SliceLookJson, TransformBlurBackgroundDefaults)
{
    const Json t = write(SliceTransform {});
    EXPECT_EQ(t, (Json { { "posXNorm", 0.5 }, { "posYNorm", 0.5 }, { "scale", 1.0 }, { "rotationDeg", 0.0 } }));
    BlurState b;
    b.type = 1;
    b.centerX = 0.3;
    b.centerY = 0.7;
    const BlurState back = read<BlurState>(write(b));
    EXPECT_EQ(back.centerX, 0.5);
    b.type = 4;
    EXPECT_EQ(read<BlurState>(write(b)), b);
    const BackgroundModel bg = read<BackgroundModel>(Json::object());
    EXPECT_EQ(bg.blurRadius, 30);
    EXPECT_EQ(bg.type, 0);
    EXPECT_EQ(read<CropRectF>(Json::object()), CropRectF {});
}

TEST(SliceLookJson, MagnifierMosaicStrokeFrame)
{
    MagnifierModel mag;
    ASSERT_TRUE(mag.border);
    from_json(Json { { "uuid", "m" } }, mag);
    EXPECT_FALSE(mag.border);
    const MagnifierModel withBorder = read<MagnifierModel>(Json { { "border", Json::object() } });
    ASSERT_TRUE(withBorder.border);
    EXPECT_EQ(withBorder.border->drawType, 1);
    EXPECT_EQ(withBorder.border->width, 40.0);

    MosaicModel mosaic;
    EXPECT_FALSE(write(mosaic).contains("mask"));
    mosaic.uuid = "u";
    EXPECT_EQ(write(mosaic).at("mask"), (Json { { "uuid", "u" }, { "svgContent", "" } }));

    EXPECT_EQ(read<CutoutStrokeState>(Json { { "type", 4 } }).type, 0);
    EXPECT_EQ(read<CutoutStrokeState>(Json { { "type", 2 } }).type, 0);
    EXPECT_EQ(read<CutoutStrokeState>(Json { { "type", 9 } }).type, 9);

    EXPECT_FALSE(read<FrameSvgInfo>(Json { { "identifier", "x" }, { "ratioWidth", 0 }, { "ratioHeight", 9 } }).valid);
    EXPECT_TRUE(read<FrameSvgInfo>(Json { { "identifier", "x" }, { "ratioWidth", 1 }, { "ratioHeight", 9 } }).valid);

    ChromaState chroma;
    chroma.intColor = static_cast<std::int32_t>(0x80FF00FFu);
    EXPECT_LT(write(chroma).at("intColor").get<std::int64_t>(), 0);
    EXPECT_EQ(read<ChromaState>(write(chroma)), chroma);
}

} // namespace
} // namespace kx
