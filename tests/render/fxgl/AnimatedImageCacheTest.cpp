// Decoding of animated images with their delays, the frame-at-time rule and per-frame textures.
#include "render/fx/AnimatedImageCache.h"
#include "support/EglContext.h"
#include "support/LogCapture.h"
#include "support/MediaFixtures.h"
#include "support/RenderTestEnv.h"
#include "support/TempDir.h"

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void le16(std::string& out, int v)
{
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>((v >> 8) & 0xff));
}

// A GIF89a of w x h pixels whose frame i is filled with palette colour colours[i] (0..3) and
// shown for delaysCs[i] hundredths of a second. The LZW stream sends a clear code before every
// pixel, so the code width stays at 3 bits and no dictionary is needed.
std::string makeGif(int w, int h, const std::vector<int>& delaysCs, const std::vector<int>& colours)
{
    std::string g = "GIF89a";
    le16(g, w);
    le16(g, h);
    g += std::string("\xF1\x00\x00", 3);
    g += std::string("\xFF\x00\x00" "\x00\xFF\x00" "\x00\x00\xFF" "\xFF\xFF\xFF", 12);
    g += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (std::size_t f = 0; f < delaysCs.size(); ++f) {
        g += std::string("\x21\xF9\x04\x04", 4);
        le16(g, delaysCs[f]);
        g += std::string("\x00\x00", 2);
        g += '\x2C';
        le16(g, 0);
        le16(g, 0);
        le16(g, w);
        le16(g, h);
        g += '\x00';
        g += '\x02';
        std::vector<int> codes;
        for (int i = 0; i < w * h; ++i) {
            codes.push_back(4);
            codes.push_back(colours[f]);
        }
        codes.push_back(5);
        std::string bytes;
        std::uint32_t acc = 0;
        int bits = 0;
        for (int c : codes) {
            acc |= static_cast<std::uint32_t>(c) << bits;
            bits += 3;
            while (bits >= 8) {
                bytes.push_back(static_cast<char>(acc & 0xff));
                acc >>= 8;
                bits -= 8;
            }
        }
        if (bits > 0)
            bytes.push_back(static_cast<char>(acc & 0xff));
        for (std::size_t i = 0; i < bytes.size(); i += 255) {
            const std::size_t n = std::min<std::size_t>(255, bytes.size() - i);
            g.push_back(static_cast<char>(n));
            g += bytes.substr(i, n);
        }
        g += '\x00';
    }
    g += '\x3B';
    return g;
}

std::wstring wide(const fs::path& p)
{
    return QString::fromStdString(p.string()).toStdWString();
}

class AnimatedImages : public ::testing::Test {
protected:
    kx::test::TempDir tmp { "kx-anim" };
};

TEST_F(AnimatedImages, GifDelaysAndTheFrameAtATime)
{
    const fs::path gif = tmp / "three.gif";
    kx::test::writeFile(gif, makeGif(4, 2, { 4, 0, 6 }, { 0, 1, 2 }));
    kx::AnimatedImageCache cache;
    const auto& e = cache.entryFor(wide(gif));
    ASSERT_EQ(e.frames.size(), 3u);
    EXPECT_EQ(e.frameEndUs, (std::vector<std::int64_t> { 40000, 140000, 200000 }));
    EXPECT_EQ(e.durationUs, 200000);
    EXPECT_EQ(e.frames[0].format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(e.frames[1].pixel(0, 0), qRgb(0, 255, 0));

    struct Case {
        std::int64_t t;
        bool loop;
        int index;
    };
    const Case cases[] = { { 0, true, 0 }, { 39999, true, 0 }, { 40000, true, 1 }, { 139999, true, 1 },
        { 140000, true, 2 }, { 200000, true, 0 }, { 240000, true, 1 }, { -5, true, 0 }, { -5, false, 0 },
        { 200000, false, 2 }, { 9000000, false, 2 }, { 199999, false, 2 } };
    for (const Case& c : cases)
        EXPECT_EQ(cache.frameIndexAt(wide(gif), c.t, c.loop), c.index) << c.t << " loop " << c.loop;
    EXPECT_EQ(cache.frameAt(wide(gif), 150000, true).pixel(1, 1), qRgb(0, 0, 255));
}

TEST_F(AnimatedImages, StillsMissingAndDamagedFiles)
{
    const fs::path png = tmp / "still.png";
    QImage still(3, 3, QImage::Format_RGBA8888);
    still.fill(Qt::red);
    ASSERT_TRUE(still.save(QString::fromStdString(png.string())));
    kx::test::writeFile(tmp / "cut.gif", makeGif(4, 2, { 4, 4, 4 }, { 0, 1, 2 }).substr(0, 13 + 12 + 19 + 10));
    kx::test::writeFile(tmp / "junk.gif", "GIF89a not really");

    kx::test::LogCapture log;
    kx::AnimatedImageCache cache;
    EXPECT_EQ(cache.durationUs(wide(png)), 0);
    for (std::int64_t t : { -10, 0, 5000000 })
        EXPECT_EQ(cache.frameIndexAt(wide(png), t, true), 0);

    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(cache.frameIndexAt(wide(tmp / "missing.gif"), 0, true), -1);
        EXPECT_TRUE(cache.frameAt(wide(tmp / "missing.gif"), 0, true).isNull());
        EXPECT_EQ(cache.durationUs(wide(tmp / "missing.gif")), 0);
    }
    EXPECT_EQ(log.count(spdlog::level::warn, "animatedImageCache: cannot read '" + (tmp / "missing.gif").string()), 1);

    for (const char* name : { "cut.gif", "junk.gif" }) {
        const auto& e = cache.entryFor(wide(tmp / name));
        EXPECT_LE(e.frames.size(), 1u) << name;
        EXPECT_EQ(e.durationUs, 0) << name;
        if (e.frames.empty())
            EXPECT_EQ(log.count(std::string("'") + (tmp / name).string() + "'"), 1) << log.dump();
    }
}

TEST_F(AnimatedImages, TwoSpellingsOfOnePathDecodeTwice)
{
    fs::create_directories(tmp / "d");
    kx::test::writeFile(tmp / "d" / "a.gif", makeGif(2, 2, { 5, 5 }, { 0, 1 }));
    kx::AnimatedImageCache cache;
    const auto& a = cache.entryFor(wide(tmp / "d" / "a.gif"));
    const auto& b = cache.entryFor(wide(tmp / "d" / "." / "a.gif"));
    EXPECT_NE(&a, &b);
    EXPECT_EQ(&a, &cache.entryFor(wide(tmp / "d" / "a.gif")));
}

TEST_F(AnimatedImages, AnimatedWebP)
{
    const fs::path webp = tmp / "anim.webp";
    int rc = -1;
    kx::test::runProgram({ KX_FFMPEG, "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=16x16:r=10:d=0.3", "-c:v",
                             "libwebp_anim", "-loop", "0", webp.string() },
        &rc);
    ASSERT_EQ(rc, 0);
    kx::AnimatedImageCache cache;
    const auto& e = cache.entryFor(wide(webp));
    ASSERT_EQ(e.frames.size(), 3u);
    EXPECT_EQ(e.durationUs, 300000);
    EXPECT_EQ(cache.frameIndexAt(wide(webp), 150000, true), 1);
}

class AnimatedTextures : public AnimatedImages {
protected:
    void SetUp() override
    {
        kx::test::pinSoftwareRendererThreads();
        std::string error;
        gl = kx::test::EglContext::create(&error);
        if (!gl)
            GTEST_SKIP() << error;
    }
    std::unique_ptr<kx::test::EglContext> gl;
};

std::uint32_t texel(GLuint texture, int w, int h, int x, int y)
{
    kx::test::OffscreenTarget target(w, h);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    std::uint8_t px[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    return (std::uint32_t(px[0]) << 24) | (std::uint32_t(px[1]) << 16) | (std::uint32_t(px[2]) << 8) | px[3];
}

TEST_F(AnimatedTextures, OneTexturePerShownFrame)
{
    std::vector<int> delays(10, 10), colours;
    for (int i = 0; i < 10; ++i)
        colours.push_back(i % 3);
    const fs::path gif = tmp / "ten.gif";
    kx::test::writeFile(gif, makeGif(5, 3, delays, colours));
    const std::string path = gif.string();
    kx::AnimatedImageCache cache;

    std::int32_t w = -1, h = -1;
    const GLuint f0 = cache.textureFor(path, 0.f, w, h);
    ASSERT_NE(f0, 0u);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(cache.textureSlotCount(path), 1u);
    const GLuint f5 = cache.textureFor(path, 0.55f, w, h);
    EXPECT_EQ(cache.textureSlotCount(path), 6u);
    const GLuint f2 = cache.textureFor(path, 0.25f, w, h);
    EXPECT_EQ(cache.textureSlotCount(path), 6u);
    EXPECT_NE(f5, f0);
    EXPECT_NE(f2, f0);
    EXPECT_NE(f2, f5);
    EXPECT_EQ(texel(f5, 5, 3, 4, 2), 0x0000FFFFu); // frame 5: colour 2
    EXPECT_EQ(texel(f2, 5, 3, 0, 0), 0x0000FFFFu);
    EXPECT_EQ(texel(f0, 5, 3, 2, 1), 0xFF0000FFu);

    // Progress 1 wraps to the first frame; outside 0..1 clamps.
    EXPECT_EQ(cache.textureFor(path, 1.f, w, h), f0);
    EXPECT_EQ(cache.textureFor(path, -3.f, w, h), f0);
    EXPECT_EQ(cache.textureFor(path, 0.051f, w, h), f0);

    cache.releaseTextures();
    EXPECT_EQ(cache.textureSlotCount(path), 0u);
    EXPECT_FALSE(glIsTexture(f5));
    const GLuint again = cache.textureFor(path, 0.55f, w, h);
    ASSERT_NE(again, 0u);
    EXPECT_EQ(texel(again, 5, 3, 0, 0), 0x0000FFFFu);

    // Nothing to show: outputs untouched.
    std::int32_t ow = 77, oh = 88;
    EXPECT_EQ(cache.textureFor((tmp / "none.gif").string(), 0.5f, ow, oh), 0u);
    EXPECT_EQ(ow, 77);
    EXPECT_EQ(oh, 88);

    // A still image shows its one frame for every progress.
    QImage still(2, 2, QImage::Format_RGBA8888);
    still.fill(QColor(0, 255, 0));
    ASSERT_TRUE(still.save(QString::fromStdString((tmp / "s.png").string())));
    const GLuint s0 = cache.textureFor((tmp / "s.png").string(), 0.f, w, h);
    EXPECT_EQ(cache.textureFor((tmp / "s.png").string(), 0.9f, w, h), s0);
    EXPECT_EQ(texel(s0, 2, 2, 1, 1), 0x00FF00FFu);
}

} // namespace
