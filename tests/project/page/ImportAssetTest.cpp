#include "project/assets/ImportAsset.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <xxhash.h>

#include <cstdio>
#include <regex>

namespace kx {
namespace {

using test::TempDir;

std::string expectedName(const std::string& bytes, const std::string& ext)
{
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(XXH3_64bits(bytes.data(), bytes.size())));
    return std::string(hex) + ext;
}

TEST(ImportAsset, NamesByContentHash)
{
    TempDir dir("kx-import");
    const std::string bytes = "some picture bytes";
    test::writeFile(dir / "photo.JPG", bytes);
    test::writeFile(dir / "empty.wav", "");
    test::writeFile(dir / "noext", bytes);

    EXPECT_EQ(contentHashFileName(dir / "photo.JPG"), expectedName(bytes, ".JPG"));
    EXPECT_TRUE(std::regex_match(contentHashFileName(dir / "photo.JPG"), std::regex("[0-9a-f]{16}\\.JPG")));
    EXPECT_EQ(contentHashFileName(dir / "empty.wav"), expectedName("", ".wav"));
    EXPECT_EQ(contentHashFileName(dir / "noext"), expectedName(bytes, ""));
    // Unreadable sources keep their own name.
    EXPECT_EQ(contentHashFileName(dir / "missing.png"), "missing.png");
    EXPECT_EQ(contentHashFileName(dir.path()), dir.path().filename().string());
}

TEST(ImportAsset, HashesLargeFilesInChunks)
{
    TempDir dir("kx-import");
    std::string bytes(3 * (1 << 20) + 123, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>((i * 7919) & 0xFF);
    }
    test::writeFile(dir / "big.bin", bytes);
    EXPECT_EQ(contentHashFileName(dir / "big.bin"), expectedName(bytes, ".bin"));
}

TEST(ImportAsset, CopiesOnceAndReusesTheCopy)
{
    TempDir dir("kx-import");
    test::writeFile(dir / "a.png", "same bytes");
    test::writeFile(dir / "b.png", "same bytes");
    test::writeFile(dir / "c.png", "other bytes");
    const auto assets = dir / "Project/Asset";

    const std::string first = importAssetTo(dir / "a.png", assets);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, (assets / expectedName("same bytes", ".png")).generic_string());
    EXPECT_EQ(test::readFile(first), "same bytes");
    EXPECT_EQ(first.find('\\'), std::string::npos);

    // Same content from another file: the existing copy is reused, not rewritten.
    test::writeFile(first, "kept");
    EXPECT_EQ(importAssetTo(dir / "b.png", assets), first);
    EXPECT_EQ(test::readFile(first), "kept");

    const std::string other = importAssetTo(dir / "c.png", assets);
    EXPECT_NE(other, first);
    EXPECT_EQ(test::readFile(other), "other bytes");

    // Only the two named copies are left; no temporary files.
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(assets)) {
        ++files;
    }
    EXPECT_EQ(files, 2);
}

TEST(ImportAsset, Errors)
{
    TempDir dir("kx-import");
    test::writeFile(dir / "a.png", "bytes");
    test::writeFile(dir / "blocker", "a file where a folder should be");
    {
        test::LogCapture log;
        EXPECT_EQ(importAssetTo(dir / "a.png", dir / "blocker" / "Asset"), "");
        EXPECT_TRUE(log.contains("importAssetTo: create_directories('"));
    }
    {
        test::LogCapture log;
        EXPECT_EQ(importAssetTo(dir / "missing.png", dir / "Asset"), "");
        EXPECT_TRUE(log.contains("importAssetTo: copy_file('"));
        EXPECT_TRUE(log.contains("missing.png' -> '"));
    }
    {
        // A folder is not a file to import.
        test::LogCapture log;
        EXPECT_EQ(importAssetTo(dir / "Asset", dir / "Other"), "");
        EXPECT_TRUE(log.contains("importAssetTo: copy_file('"));
    }
}

} // namespace
} // namespace kx
