#pragma once
// Shared by the text rasteriser tests: the offscreen platform (chosen before the application
// object is created), fonts registered from fixed Debian paths and small image helpers.

#include "render/text/TextRasterSpec.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QString>
#include <gtest/gtest.h>

#include <filesystem>

namespace kx::test {

inline const bool kOffscreenPlatform = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}();

inline constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kDejaVuMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
inline constexpr const char* kWqy = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

inline void registerTestFonts()
{
    static const bool once = [] {
        for (const char* path : { kDejaVuSans, kDejaVuMono, kWqy }) {
            if (std::filesystem::exists(path))
                QFontDatabase::addApplicationFont(QString::fromLatin1(path));
        }
        return true;
    }();
    (void)once;
}

class TextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerTestFonts(); }
    void SetUp() override
    {
        if (!std::filesystem::exists(kDejaVuSans))
            GTEST_SKIP() << "fonts-dejavu-core is not installed";
    }
    static TextRasterSpec sans(double px = 36.0)
    {
        TextRasterSpec s;
        s.fontFamily = "DejaVu Sans";
        s.fontPx = px;
        return s;
    }
    static TextRasterSpec mono(double px = 20.0)
    {
        TextRasterSpec s;
        s.fontFamily = "DejaVu Sans Mono";
        s.fontPx = px;
        return s;
    }
};

inline int alphaAt(const RasterizedText& r, int x, int y)
{
    return r.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(r.width) + static_cast<std::size_t>(x)) * 4
        + 3];
}

inline bool anyAlpha(const RasterizedText& r)
{
    for (std::size_t i = 3; i < r.pixels.size(); i += 4) {
        if (r.pixels[i] != 0)
            return true;
    }
    return false;
}

// Ink bounds computed from the pixels: {left, right, top, bottom}, all -1 without ink.
struct PixelInk {
    int left = -1, right = -1, top = -1, bottom = -1;
};
inline PixelInk pixelInk(const RasterizedText& r)
{
    PixelInk ink;
    for (int y = 0; y < r.height; ++y) {
        for (int x = 0; x < r.width; ++x) {
            if (alphaAt(r, x, y) == 0)
                continue;
            if (ink.top < 0)
                ink.top = y;
            ink.bottom = y;
            ink.left = ink.left < 0 ? x : std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
        }
    }
    return ink;
}

} // namespace kx::test
