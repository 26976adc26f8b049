#pragma once
// Shared by the title template tests: the offscreen platform, template folders written into a
// temporary directory (meta.json, fonts copied from Debian's DejaVu package, generated pictures)
// and pixel helpers.

#include "render/titles/TitleTemplateRegistry.h"
#include "render/titles/TitleTemplateSpec.h"
#include "support/TempDir.h"
#include "utils/log/WarnOnce.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

namespace kx::test {

inline const bool kTitleOffscreenPlatform = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}();

inline constexpr const char* kDejaVuSansFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kDejaVuBoldFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// A payload folder: meta.json plus the files a test adds.
inline std::filesystem::path writePayload(const std::filesystem::path& dir, const nlohmann::json& meta)
{
    std::filesystem::create_directories(dir);
    writeFile(dir / "meta.json", meta.dump());
    return dir;
}

inline void copyDejaVu(
    const std::filesystem::path& dir, const std::string& name = "DejaVuSans.ttf", const char* source = kDejaVuSansFile)
{
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(source, dir / name, std::filesystem::copy_options::overwrite_existing);
}

inline void writePng(const std::filesystem::path& file, int w, int h, QRgb colour)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(colour);
    ASSERT_TRUE(img.save(QString::fromStdString(file.string()), "PNG"));
}

// A title object with the given id and text, DejaVu Sans when `font` is set.
inline nlohmann::json titleJson(int id, const std::string& text, double pointSize = 20)
{
    return { { "id", id }, { "text", text }, { "fontPointSize", pointSize } };
}

inline int alphaAt(const std::uint8_t* rgba, int width, int x, int y)
{
    return rgba[(std::size_t(y) * width + x) * 4 + 3];
}

inline int alphaAt(const QImage& img, int x, int y)
{
    return qAlpha(img.pixel(x, y));
}

// Every test starts without directories, built-in templates or remembered warnings.
class TitleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tpl::setDownloadedTitleTemplateDir({});
        tpl::setProjectTitleTemplateDir({});
        tpl::replaceBuiltInTitleTemplateRoot(m_temp / "no-builtins");
        resetWarnOnceKeys();
    }
    void TearDown() override
    {
        tpl::setDownloadedTitleTemplateDir({});
        tpl::setProjectTitleTemplateDir({});
    }
    bool haveFonts() const { return std::filesystem::exists(kDejaVuSansFile); }
    const std::filesystem::path& temp() const { return m_temp.path(); }

    TempDir m_temp { "kx-titles" };
};

} // namespace kx::test
