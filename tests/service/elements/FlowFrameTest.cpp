// Mockup manifests: which elements are kept, which manifests are unusable, the mask document of
// the slot shapes, and the suffix rules of prepared assets.
#include "service/elements/FlowFrame.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(FlowFrameManifestReading, KeepsModelledElementsInOrder)
{
    test::LogCapture log;
    const auto m = parseFlowFrameManifest(R"({"width":1000,"height":500,"elements":[
        {"type":1,"uuid":"v","centerX":10,"centerY":20,"width":30,"height":40,"radians":1.5,"svg":"<svg/>"},
        {"type":7,"uuid":"odd"},
        "no object",
        {"uuid":"no type"},
        {"type":2,"uuid":"b","src":"https://x/e.png"},
        {"type":4,"uuid":"slot"}]})");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->width, 1000.0);
    EXPECT_EQ(m->height, 500.0);
    ASSERT_EQ(m->elements.size(), 3u);
    EXPECT_EQ(m->elements[0].type, 1);
    EXPECT_EQ(m->elements[0].radians, 1.5);
    EXPECT_EQ(m->elements[0].svg, QStringLiteral("<svg/>"));
    EXPECT_EQ(m->elements[1].src, QStringLiteral("https://x/e.png"));
    EXPECT_EQ(m->elements[2].uuid, QStringLiteral("slot"));
    EXPECT_EQ(log.count("is not modelled"), 2) << log.dump();
}

TEST(FlowFrameManifestReading, UnusableManifestsGiveNothing)
{
    const char* cases[] = {
        "not json",
        "[]",
        R"({"width":0,"height":10,"elements":[{"type":1}]})",
        R"({"width":10,"height":-1,"elements":[{"type":1}]})",
        R"({"width":10,"height":10})",
        R"({"width":10,"height":10,"elements":[]})",
        R"({"width":10,"height":10,"elements":[{"type":7},{"type":9}]})",
        R"({"width":"10","height":10,"elements":[{"type":1}]})",
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        EXPECT_FALSE(parseFlowFrameManifest(c));
    }
}

TEST(FlowFrameMask, MapsEachSlotShapeOntoItsBox)
{
    FlowFrameManifest m;
    m.width = 200;
    m.height = 100;
    FlowFrameElement slot;
    slot.type = 0;
    slot.uuid = QStringLiteral("s");
    slot.centerX = 50;
    slot.centerY = 50;
    slot.width = 80;
    slot.height = 40;
    slot.svg = QStringLiteral(
        R"(<svg viewBox="10 20 40 20" xmlns="http://www.w3.org/2000/svg"><rect width="40" height="20"/></svg>)");
    FlowFrameElement sized = slot;
    sized.type = 4;
    sized.centerX = 150;
    sized.svg = QStringLiteral(R"(<svg width="24" height="24"><circle r="12"/></svg>)");
    FlowFrameElement vector = slot;
    vector.type = 1;
    FlowFrameElement broken = slot;
    broken.uuid = QStringLiteral("broken");
    broken.svg = QStringLiteral("<svg><path/></svg>");
    m.elements = { slot, vector, sized, broken };

    test::LogCapture log;
    const QString svg = flowFrameMaskSvg(m);
    EXPECT_TRUE(svg.startsWith(QStringLiteral(R"(<svg width="200" height="100" viewBox="0 0 200 100" fill="none")")));
    EXPECT_TRUE(svg.contains(QStringLiteral(
        R"x(<g transform="translate(10,30) scale(2,2) translate(-10,-20)"><rect width="40" height="20"/></g>)x")))
        << svg.toStdString();
    EXPECT_TRUE(svg.contains(QStringLiteral(
        R"x(<g transform="translate(110,30) scale(3.3333,1.6667) translate(0,0)"><circle r="12"/></g>)x")))
        << svg.toStdString();
    EXPECT_EQ(svg.count(QStringLiteral("<g ")), 2);
    EXPECT_EQ(log.count("'broken' has no usable svg body or viewBox"), 1) << log.dump();

    m.elements = { vector };
    EXPECT_TRUE(flowFrameMaskSvg(m).isEmpty());
}

TEST(ElementsAssetSuffixes, LocalSuffixAndDecryption)
{
    struct Case {
        const char* suffix;
        const char* local;
        bool enciphered;
    };
    const Case cases[] = {
        { "PNG", "png", false },
        { "SVG", "svg", true },
        { "flowSVG", "svg", true },
        { "flowframe", "flowframe", true },
        { "webp", "webp", false },
        { "", "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suffix);
        ElementsMaterial m;
        m.suffix = QString::fromLatin1(c.suffix);
        EXPECT_EQ(elementsLocalSuffix(m), QString::fromLatin1(c.local));
        EXPECT_EQ(elementsAssetNeedsDecryption(m), c.enciphered);
    }
}

} // namespace
} // namespace kx
