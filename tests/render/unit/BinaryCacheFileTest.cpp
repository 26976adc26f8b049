// Program binary cache files and keys: every damaged file is refused, never over-read.
#include "render/gpu/ShaderBinaryCache.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

std::string header(const char* magic, std::uint32_t format, std::uint32_t length)
{
    std::string s(magic, 4);
    for (std::uint32_t v : { format, length })
        for (int i = 0; i < 4; ++i)
            s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    return s;
}

TEST(ProgramBinaryFile, RoundTripAndTrailingBytes)
{
    const std::uint8_t binary[] = { 1, 2, 3, 4, 5 };
    const std::string bytes = kx::encodeProgramBinaryFile(0x8740, binary, 5);
    ASSERT_EQ(bytes.size(), 17u);
    EXPECT_EQ(bytes.substr(0, 4), "KXSC");
    for (const std::string& file : { bytes, bytes + "trailing" }) {
        std::istringstream in(file);
        const auto read = kx::readProgramBinaryFile(in);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->format, 0x8740u);
        EXPECT_EQ(read->binary, std::vector<std::uint8_t>(binary, binary + 5));
    }
}

TEST(ProgramBinaryFile, DamagedFilesAreRefused)
{
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        { "empty", "" },
        { "short magic", "KX" },
        { "wrong magic", header("PNG\x89", 1, 4) + "abcd" },
        { "short header", header("KXSC", 1, 4).substr(0, 9) },
        { "length zero", header("KXSC", 1, 0) },
        { "length above 64 MiB", header("KXSC", 1, 0x4000001) + "abcd" },
        { "negative length", header("KXSC", 1, 0x80000004u) + "abcd" },
        { "truncated binary", header("KXSC", 1, 8) + "abcd" },
    };
    for (const auto& c : cases) {
        std::istringstream in(c.bytes);
        EXPECT_FALSE(kx::readProgramBinaryFile(in)) << c.name;
    }
}

TEST(ProgramBinaryFile, LengthAtTheBoundIsRead)
{
    // Exactly 64 MiB passes the bound and is then read: a short file fails only at the read.
    std::istringstream in(header("KXSC", 1, 0x4000000) + "abc");
    EXPECT_FALSE(kx::readProgramBinaryFile(in));
    std::string full = header("KXSC", 7, 0x4000000);
    full.resize(full.size() + 0x4000000, '\x5a');
    std::istringstream whole(full);
    const auto read = kx::readProgramBinaryFile(whole);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->binary.size(), 0x4000000u);
}

TEST(ProgramCacheKey, StableSixteenHexDigitsOverAllFourStrings)
{
    const std::string key = kx::programCacheKey("vs text", "fs text", "llvmpipe", "4.5");
    EXPECT_EQ(key.size(), 16u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(key, kx::programCacheKey("vs text", "fs text", "llvmpipe", "4.5"));
    // The texts are hashed back to back: moving bytes across the boundary keeps the key.
    EXPECT_EQ(key, kx::programCacheKey("vs tex", "tfs text", "llvmpipe", "4.5"));
    EXPECT_NE(key, kx::programCacheKey("vs text", "fs text!", "llvmpipe", "4.5"));
    EXPECT_NE(key, kx::programCacheKey("vs text", "fs text", "llvmpipe", "4.6"));
    EXPECT_NE(key, kx::programCacheKey("vs text", "fs text", "other", "4.5"));
    // FNV-1a reference values.
    EXPECT_EQ(kx::fnv1a64(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(kx::fnv1a64("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(kx::programCacheKey("", "", "", ""), "cbf29ce484222325");
}

} // namespace
