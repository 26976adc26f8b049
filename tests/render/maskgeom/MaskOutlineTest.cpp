#include "render/gpu/MaskShapes.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>

namespace kx {
namespace {

const std::string kShapesDir = std::string(KX_SOURCE_DIR) + "/mask_shapes";

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(MaskShapeNames, Table)
{
    EXPECT_STREQ(maskShapeName(4), "rectangle");
    EXPECT_STREQ(maskShapeName(5), "heart");
    EXPECT_STREQ(maskShapeName(15), "drop");
    EXPECT_STREQ(maskShapeName(24), "hourglass");
    for (int t : { 0, 3, 25, 5001, 20001, -1 })
        EXPECT_EQ(maskShapeName(t), nullptr) << t;
}

TEST(MaskShapeOutline, ExactOutlinesFromTheShapeFiles)
{
    EXPECT_EQ(maskShapePathDataIn(kShapesDir, 4), "M 32,112 L 480,112 L 480,400 L 32,400 Z");
    EXPECT_EQ(maskShapePathDataIn(kShapesDir, 7), "M 256.000 68.864 L 473.015 443.136 L 38.985 443.136 L 256.000 68.864 Z");
    EXPECT_EQ(maskShapePathDataIn(kShapesDir, 15), "M 256.000 38.609 C 769.233 618.317 -257.233 618.317 256.000 38.609 Z");
    EXPECT_EQ(maskShapePathDataIn(kShapesDir, 16),
        "M 39.031 39.031 L 472.969 39.031 L 472.969 472.969 L 256.000 428.299 L 39.031 472.969 L 39.031 39.031 Z");
    EXPECT_EQ(maskShapePathDataIn(kShapesDir, 24),
        "M 472.969 67.747 L 364.481 256.000 L 472.969 444.253 L 39.031 444.253 L 147.513 256.000 L 39.031 67.747 L "
        "472.969 67.747 Z");
    EXPECT_EQ(maskShapePathDataIn(kShapesDir, 25), "");
    EXPECT_EQ(maskShapePathDataIn(kShapesDir, 5001), "");
}

// Every shape file follows the conventions: a 512 view box, one white path of absolute M, L, C
// and Z with three-decimal coordinates, and the segment counts of the shape table.
TEST(MaskShapeOutline, ShapeSetIsCompleteAndConventional)
{
    struct Count {
        int type;
        int cubic;
        int straight;
    };
    const Count counts[] = { { 5, 9, 0 }, { 6, 10, 0 }, { 8, 3, 0 }, { 9, 0, 10 }, { 10, 0, 16 }, { 11, 0, 16 },
        { 12, 0, 12 }, { 13, 19, 0 }, { 14, 15, 3 }, { 17, 12, 6 }, { 18, 2, 3 }, { 19, 12, 0 }, { 20, 0, 24 },
        { 21, 0, 32 }, { 22, 8, 8 }, { 23, 47, 0 } };
    for (int type = 5; type <= 24; ++type) {
        const std::string text = readAll(kShapesDir + "/" + maskShapeName(type) + ".svg");
        ASSERT_FALSE(text.empty()) << type;
        EXPECT_NE(text.find("viewBox=\"0 0 512 512\""), std::string::npos) << type;
        EXPECT_NE(text.find("width=\"512\" height=\"512\""), std::string::npos) << type;
        EXPECT_NE(text.find("fill=\"#FFFFFF\""), std::string::npos) << type;
        const std::string d = maskOutlineFromSvgText(text);
        ASSERT_FALSE(d.empty()) << type;
        int cubic = 0;
        int straight = 0;
        std::istringstream tokens(d);
        std::string token;
        while (tokens >> token) {
            if (std::isalpha(static_cast<unsigned char>(token[0]))) {
                ASSERT_TRUE(token == "M" || token == "L" || token == "C" || token == "Z") << type << " " << token;
                cubic += token == "C";
                straight += token == "L";
            } else {
                const auto dot = token.find('.');
                ASSERT_NE(dot, std::string::npos) << token;
                EXPECT_EQ(token.size() - dot - 1, 3u) << token;
            }
        }
        for (const Count& c : counts) {
            if (c.type == type) {
                EXPECT_EQ(cubic, c.cubic) << type;
                EXPECT_EQ(straight, c.straight) << type;
            }
        }
    }
}

TEST(MaskShapeOutline, ScannerCases)
{
    struct Case {
        const char* svg;
        const char* expected;
    };
    const Case cases[] = {
        { R"(<svg><path fill="#fff" d="M 1 2 L 3 4 Z"/></svg>)", "M 1 2 L 3 4 Z" },
        { R"(<svg><path
              d="M 0 0 L 1 1 Z"/></svg>)",
            "M 0 0 L 1 1 Z" },
        { R"(<svg><pathology d="M 9 9 Z"/><path d="M 1 1 Z"/></svg>)", "M 1 1 Z" },
        { R"(<svg><path data-d="M 9 9 Z"/></svg>)", "" },
        { R"(<svg><path fill="white"/></svg>)", "" },
        { R"(<svg><rect x="32" y="112" width="448" height="288"/></svg>)", "M 32,112 L 480,112 L 480,400 L 32,400 Z" },
        { R"(<svg><rect x="1.5" y="2" width="10" height="0"/></svg>)", "" },
        { R"(<svg><rect x="." y="2" width="10" height="10"/></svg>)", "" },
        { R"(<svg><rect y="2" x="1" width="10" height="10"/></svg>)", "M 1,2 L 11,2 L 11,12 L 1,12 Z" },
        { R"(<svg><path d="M 1 1 Z)", "" },
        { "", "" },
        { "<", "" },
        { "<path", "" },
        { "<path d=", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(maskOutlineFromSvgText(c.svg), c.expected) << c.svg;
    // A megabyte of text without a path element, and a long path attribute.
    EXPECT_EQ(maskOutlineFromSvgText(std::string(1 << 20, '<')), "");
    const std::string longD = "M 0 0" + std::string(1 << 20, ' ') + "Z";
    EXPECT_EQ(maskOutlineFromSvgText("<path d=\"" + longD + "\"/>"), longD);
}

TEST(MaskShapeOutline, MissingProgramFolderFileWarnsAndCachesNothing)
{
    test::LogCapture log;
    // The test program's folder has no mask_shapes folder.
    EXPECT_EQ(maskShapePathData(5), "");
    EXPECT_EQ(maskShapePathData(5), "");
    EXPECT_EQ(log.count("maskShapePathData: failed to open"), 2);
    EXPECT_EQ(maskShapePathData(25), "");
}

TEST(MaskShapeOutline, Fnv1a64)
{
    EXPECT_EQ(gpu::fnv1a64(""), 14695981039346656037ull);
    EXPECT_EQ(gpu::fnv1a64("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(gpu::fnv1a64("foobar"), 0x85944171f73967e8ull);
}

} // namespace
} // namespace kx
