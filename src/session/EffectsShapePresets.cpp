#include "session/EffectsShapePresets.h"

namespace kx {

namespace {

std::string svgDocument(int width, int height, const std::string& element)
{
    const std::string w = std::to_string(width);
    const std::string h = std::to_string(height);
    return "<svg width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h
        + "\" fill=\"none\" xmlns=\"http://www.w3.org/2000/svg\">\n" + element + "\n</svg>\n";
}

} // namespace

std::string magnifierPresetUuid(std::int32_t preset)
{
    switch (preset) {
    case 1:
        return "2263b1c9-d2c1-4ac8-ada2-88a6a7af24b5";
    case 2:
        return "dd8eabd8-343e-43eb-b80f-f01de64987a4";
    case 3:
        return "d39221cc-cb68-436d-a408-8047a49fda60";
    case 4:
        return "0e98a40c-1fce-46e0-b799-cf875247d9bb";
    default:
        return "b4ad933b-c04b-401e-ba6c-216f2fb284fd";
    }
}

std::string magnifierPresetMaskSvg(std::int32_t preset)
{
    switch (preset) {
    case 1:
        return svgDocument(1000, 1000, "<rect x=\"100\" y=\"100\" width=\"800\" height=\"800\" fill=\"black\"/>");
    case 2:
        return svgDocument(
            1000, 1000, "<rect x=\"100\" y=\"100\" width=\"800\" height=\"800\" rx=\"70\" fill=\"black\"/>");
    case 3: // an arch
        return svgDocument(1000, 1000, "<path d=\"M69 938V578C69 340 262 147 500 147C738 147 931 340 931 578V938H69Z\" fill=\"black\"/>");
    case 4: // a rounded shield
        return svgDocument(1000, 1000,
            "<path d=\"M500 120C640 120 800 180 880 260V560C880 760 700 880 500 900C300 880 120 760 120 560V260C200 180 "
            "360 120 500 120Z\" fill=\"black\"/>");
    default:
        return svgDocument(1000, 1000, "<circle cx=\"500\" cy=\"500\" r=\"400\" fill=\"black\"/>");
    }
}

std::string magnifierPresetCoverSvg(std::int32_t preset)
{
    switch (preset) {
    case 3:
        return svgDocument(1000, 1000,
            "<g id=\"style1_ears\"><circle cx=\"180\" cy=\"170\" r=\"110\" fill=\"#F2B8C6\"/>"
            "<circle cx=\"820\" cy=\"170\" r=\"110\" fill=\"#F2B8C6\"/></g>");
    case 4:
        return svgDocument(1000, 1000,
            "<g id=\"style2_ears\"><path d=\"M150 60L330 200L170 300Z\" fill=\"#8FC1E3\"/>"
            "<path d=\"M850 60L670 200L830 300Z\" fill=\"#8FC1E3\"/></g>");
    default:
        return {};
    }
}

std::string mosaicShapeUuid(std::int32_t shape)
{
    switch (shape) {
    case 1:
        return "8a23849b-bc0f-5171-3ee6-1ed892a773c1";
    case 2:
        return "50d099f5-9091-43e7-a5e8-a6838502da7d";
    case 3:
        return "8a5fd865-6f8c-01af-dbe2-6373756db410";
    default:
        return "6b8d7e9e-5e7f-133b-d9cc-79fc388b3c61";
    }
}

std::string windowsMosaicShapeSvg(std::int32_t shape)
{
    switch (shape) {
    case 1:
        return svgDocument(1000, 1000, "<circle cx=\"500\" cy=\"500\" r=\"500\" fill=\"black\"/>");
    case 2:
        return svgDocument(1000, 714, "<rect width=\"1000\" height=\"714\" rx=\"357\" fill=\"black\"/>");
    case 3:
        return svgDocument(1000, 768, "<path d=\"M500 0L1000 768H0L500 0Z\" fill=\"black\"/>");
    default:
        return svgDocument(1000, 1000, "<rect width=\"1000\" height=\"1000\" fill=\"black\"/>");
    }
}

int mosaicShapeIndex(const std::string& maskUuid, const std::string& svgContent)
{
    if (!maskUuid.empty())
        for (int i = 0; i < 4; ++i)
            if (mosaicShapeUuid(i) == maskUuid)
                return i;
    if (!svgContent.empty())
        for (int i = 0; i < 4; ++i)
            if (windowsMosaicShapeSvg(i) == svgContent)
                return i;
    return -1;
}

} // namespace kx
