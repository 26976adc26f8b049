// The sidecar file: written by the builder, mapped back by the atlas, with every check of the
// reader against damaged, foreign and truncated files.
#include "AtlasTestSupport.h"

#include "core/atlas/AtomicFileWriter.h"
#include "core/atlas/ThumbnailAtlasBuilder.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using kx::ThumbnailAtlas;
using kx::ThumbnailAtlasBuilder;
using kx::test::RawSidecar;
using kx::test::readFile;
using kx::test::TempDir;
using kx::test::writeFile;

TEST(AtlasSidecar, WriteThenMapGivesTheSameAtlasWithoutCopyingPixels)
{
    TempDir dir;
    const std::uint32_t flags = 0x17 | 0x40; // sparse, rotation 3, decoded PTS, plus an unknown bit
    auto atlas = kx::test::makeAtlas(8, 6, 3, 2, 5, 2500000, flags, 7);
    ASSERT_TRUE(atlas);
    const fs::path path = dir / "nested" / "deeper" / "abc.atlas";
    ASSERT_TRUE(ThumbnailAtlasBuilder::writeSidecar(*atlas, path)); // creates the folders
    EXPECT_FALSE(fs::exists(path.string() + ".tmp"));
    EXPECT_EQ(fs::file_size(path), 56u + 5u * 8u + 8u * 6u * 3u * 2u * 4u);

    auto loaded = ThumbnailAtlas::loadFromFile(path);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->isValid());
    EXPECT_TRUE(loaded->isMapped());
    EXPECT_FALSE(loaded->isMutable());
    EXPECT_EQ(loaded->thumbWidth(), 8u);
    EXPECT_EQ(loaded->thumbHeight(), 6u);
    EXPECT_EQ(loaded->gridCols(), 3u);
    EXPECT_EQ(loaded->gridRows(), 2u);
    EXPECT_EQ(loaded->count(), 5u);
    EXPECT_EQ(loaded->version(), 4u);
    EXPECT_EQ(loaded->layout(), 1u);
    EXPECT_EQ(loaded->anchorUs(), 2500000);
    EXPECT_EQ(loaded->flagsV2(), flags);
    EXPECT_EQ(loaded->rotationStep(), 3);
    EXPECT_EQ(loaded->anchors(), atlas->anchors());
    ASSERT_EQ(loaded->pixelBytes(), atlas->pixelBytes());
    EXPECT_EQ(std::memcmp(loaded->pixels(), atlas->pixels(), static_cast<std::size_t>(atlas->pixelBytes())), 0);
    // The image is a view of the mapped pixel block, not a copy.
    EXPECT_EQ(loaded->image().constBits(), loaded->pixels());
    EXPECT_EQ(loaded->image().width(), 24);
    EXPECT_EQ(loaded->image().height(), 12);
    EXPECT_EQ(loaded->image().format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(loaded->image(), atlas->image());
}

TEST(AtlasSidecar, FileBytesFollowTheLayout)
{
    TempDir dir;
    auto atlas = kx::test::makeAtlas(2, 2, 1, 1, 1, 1000, 0x01 | 0x10);
    ASSERT_TRUE(ThumbnailAtlasBuilder::writeSidecar(*atlas, dir / "h.atlas"));
    const std::string b = readFile(dir / "h.atlas");
    ASSERT_EQ(b.size(), 56u + 8u + 16u);
    EXPECT_EQ(b.substr(0, 8), std::string("KXAT\0\0\0\x04", 8));
    const auto* p = reinterpret_cast<const std::uint8_t*>(b.data());
    using kx::atlasio::loadU32;
    using kx::atlasio::loadU64;
    EXPECT_EQ(loadU32(p + 8), 4u);
    EXPECT_EQ(loadU32(p + 12), 2u);
    EXPECT_EQ(loadU32(p + 28), 1u);
    EXPECT_EQ(loadU64(p + 32), 1u);
    EXPECT_EQ(loadU64(p + 40), 0u);
    EXPECT_EQ(loadU32(p + 48), 1000u);
    EXPECT_EQ(loadU32(p + 52), 0x11u);
    EXPECT_EQ(loadU64(p + 56), 0u);
    EXPECT_EQ(std::memcmp(p + 64, atlas->pixels(), 16), 0);
}

// One damaged or foreign file per row: whether it loads, whether the reader deletes it, and the
// log line that names the reason.
struct BadFileCase {
    const char* name;
    std::function<std::string()> bytes;
    bool loads;
    bool deleted;
    const char* message;
};

std::string patched(RawSidecar s)
{
    return s.bytes();
}

std::vector<BadFileCase> badFileCases()
{
    const std::string good = RawSidecar {}.bytes();
    std::vector<BadFileCase> cases;
    cases.push_back({ "EmptyFileIsKept", [] { return std::string(); }, false, false, "GetFileSizeEx failed" });
    cases.push_back({ "OneByte", [] { return std::string("K"); }, false, true, "(< 48 header)" });
    cases.push_back({ "FortySevenBytes", [good] { return good.substr(0, 47); }, false, true, "size=47 (< 48 header)" });
    cases.push_back({ "HeaderWithoutTail", [good] { return good.substr(0, 52); }, false, true, "failed to read tail" });
    cases.push_back({ "BadMagic",
        [good] {
            std::string b = good;
            b[1] = 'Y';
            return b;
        },
        false, true, "bad magic" });
    cases.push_back({ "MagicPaddingNotZero",
        [good] {
            std::string b = good;
            b[5] = 1;
            return b;
        },
        false, true, "bad magic" });
    cases.push_back({ "VersionDisagreesWithMagicByte",
        [] {
            RawSidecar s;
            s.version = 5;
            return patched(s);
        },
        false, true, "header version 5 disagrees with magic version byte 4" });
    cases.push_back({ "OtherVersion",
        [] {
            RawSidecar s;
            s.version = 5;
            s.versionByte = 5;
            return patched(s);
        },
        false, true, "unsupported version 5" });
    cases.push_back({ "OlderVersion",
        [] {
            RawSidecar s;
            s.version = 3;
            s.versionByte = 3;
            return patched(s);
        },
        false, true, "(expected 4)" });
    cases.push_back({ "ZeroThumbWidth",
        [] {
            RawSidecar s;
            s.thumbWidth = 0;
            return patched(s);
        },
        false, true, "zero-dim header" });
    cases.push_back({ "ZeroGridRows",
        [] {
            RawSidecar s;
            s.gridRows = 0;
            s.count = 0;
            return patched(s);
        },
        false, true, "zero-dim header" });
    cases.push_back({ "CountAboveGrid",
        [] {
            RawSidecar s;
            s.count = 5;
            return patched(s);
        },
        false, true, "count 5 exceeds grid 2*2" });
    cases.push_back({ "CountFillsGrid",
        [] {
            RawSidecar s;
            s.count = 4;
            return patched(s);
        },
        true, false, "" });
    cases.push_back({ "CountZero",
        [] {
            RawSidecar s;
            s.count = 0;
            return patched(s);
        },
        true, false, "" });
    cases.push_back({ "AnchorUsTooSmall",
        [] {
            RawSidecar s;
            s.anchorUs = 999;
            return patched(s);
        },
        false, true, "anchorUs 999 out of bounds" });
    cases.push_back({ "AnchorUsTooLarge",
        [] {
            RawSidecar s;
            s.anchorUs = 60000001;
            return patched(s);
        },
        false, true, "anchorUs 60000001 out of bounds" });
    cases.push_back({ "AnchorUsLowest",
        [] {
            RawSidecar s;
            s.anchorUs = 1000;
            return patched(s);
        },
        true, false, "" });
    cases.push_back({ "AnchorUsHighest",
        [] {
            RawSidecar s;
            s.anchorUs = 60000000;
            return patched(s);
        },
        true, false, "" });
    cases.push_back(
        { "OneByteShort", [good] { return good.substr(0, good.size() - 1); }, false, true, "sidecar truncated" });
    cases.push_back({ "AnchorsCutOff", [good] { return good.substr(0, 60); }, false, true, "sidecar truncated" });
    cases.push_back({ "ExtraBytesAfterPixels", [good] { return good + std::string(100, 'x'); }, true, false, "" });
    cases.push_back({ "UnknownFlagBitsCarried",
        [] {
            RawSidecar s;
            s.flags = 0xffffffe0u;
            return patched(s);
        },
        true, false, "" });
    // Header sizes whose pixel block cannot be described: refused before anything is mapped into an image.
    cases.push_back({ "HugeDimensionsOverflow",
        [] {
            RawSidecar s;
            s.thumbWidth = 0xffffffffu;
            s.thumbHeight = 0xffffffffu;
            s.gridCols = 0xffffffffu;
            s.gridRows = 0xffffffffu;
            s.count = 0;
            return patched(s);
        },
        false, true, "out of range" });
    cases.push_back({ "ImageTooWideForRows",
        [] {
            RawSidecar s;
            s.thumbWidth = 1u << 30;
            s.count = 0;
            return patched(s);
        },
        false, true, "out of range" });
    cases.push_back({ "LargeHeaderOnSmallFile",
        [] {
            RawSidecar s;
            s.thumbWidth = 4096;
            s.thumbHeight = 4096;
            s.count = 0;
            std::string b = s.bytes();
            return b.substr(0, 56);
        },
        false, true, "sidecar truncated" });
    return cases;
}

class AtlasSidecarBadFile : public ::testing::TestWithParam<BadFileCase> { };

TEST_P(AtlasSidecarBadFile, IsRejectedAndDeletedOrLoaded)
{
    const BadFileCase& c = GetParam();
    TempDir dir;
    const fs::path path = dir / "x.atlas";
    writeFile(path, c.bytes());
    kx::test::LogCapture log;
    auto atlas = ThumbnailAtlas::loadFromFile(path);
    EXPECT_EQ(static_cast<bool>(atlas), c.loads);
    if (atlas) {
        EXPECT_TRUE(atlas->isValid());
        EXPECT_EQ(atlas->image().width(), static_cast<int>(atlas->thumbWidth() * atlas->gridCols()));
    }
    EXPECT_EQ(!fs::exists(path), c.deleted);
    if (*c.message) {
        EXPECT_TRUE(log.contains(c.message)) << "missing log: " << c.message;
    }
    if (c.deleted) {
        EXPECT_TRUE(log.contains("removed broken sidecar"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AtlasSidecarBadFile, ::testing::ValuesIn(badFileCases()),
    [](const ::testing::TestParamInfo<BadFileCase>& info) { return std::string(info.param.name); });

TEST(AtlasSidecar, UnknownFlagBitsAreCarriedUnchanged)
{
    TempDir dir;
    RawSidecar s;
    s.flags = 0xabcdef1fu;
    writeFile(dir / "f.atlas", s.bytes());
    auto atlas = ThumbnailAtlas::loadFromFile(dir / "f.atlas");
    ASSERT_TRUE(atlas);
    EXPECT_EQ(atlas->flagsV2(), 0xabcdef1fu);
}

TEST(AtlasSidecar, MissingFileOrFolderIsNotAnError)
{
    TempDir dir;
    kx::test::LogCapture log;
    EXPECT_FALSE(ThumbnailAtlas::loadFromFile(dir / "none.atlas"));
    EXPECT_FALSE(ThumbnailAtlas::loadFromFile(dir / "no-folder" / "none.atlas"));
    EXPECT_EQ(log.count("sidecar not present"), 2);
    EXPECT_FALSE(log.contains("[error]"));
}

TEST(AtlasSidecar, FolderInPlaceOfFileIsKept)
{
    TempDir dir;
    fs::create_directories(dir / "d.atlas");
    EXPECT_FALSE(ThumbnailAtlas::loadFromFile(dir / "d.atlas"));
    EXPECT_TRUE(fs::is_directory(dir / "d.atlas"));
}

TEST(AtlasSidecar, WritingAnInvalidAtlasCreatesNothing)
{
    TempDir dir;
    // No valid atlas can carry an anchor spacing outside the bounds (every constructor refuses it),
    // so the writer's early refusal is checked with an invalid atlas.
    ThumbnailAtlas invalid;
    kx::test::LogCapture log;
    const fs::path path = dir / "missing-folder" / "h.atlas";
    EXPECT_FALSE(ThumbnailAtlasBuilder::writeSidecar(invalid, path));
    EXPECT_TRUE(log.contains("invalid atlas for"));
    EXPECT_FALSE(fs::exists(dir / "missing-folder"));
}

TEST(AtlasSidecar, FailedRenameLeavesNoTemporaryAndTargetUntouched)
{
    TempDir dir;
    // The target is a non-empty folder: the final rename fails after every byte was written.
    const fs::path target = dir / "t.atlas";
    fs::create_directories(target / "keep");
    auto atlas = kx::test::makeAtlas(4, 4, 2, 2, 4);
    kx::test::LogCapture log;
    EXPECT_FALSE(ThumbnailAtlasBuilder::writeSidecar(*atlas, target));
    EXPECT_TRUE(log.contains("MoveFileExW failed"));
    EXPECT_FALSE(fs::exists(target.string() + ".tmp"));
    EXPECT_TRUE(fs::is_directory(target / "keep"));
}

TEST(AtlasSidecar, ReplacingAMappedSidecarKeepsTheOldMappingIntact)
{
    TempDir dir;
    const fs::path path = dir / "m.atlas";
    auto first = kx::test::makeAtlas(4, 4, 2, 2, 4, 1000000, 0, 1);
    auto second = kx::test::makeAtlas(4, 4, 2, 2, 4, 2000000, 0, 99);
    ASSERT_TRUE(ThumbnailAtlasBuilder::writeSidecar(*first, path));
    auto mapped = ThumbnailAtlas::loadFromFile(path);
    ASSERT_TRUE(mapped);
    ASSERT_TRUE(ThumbnailAtlasBuilder::writeSidecar(*second, path));
    // The earlier mapping still sees the file it opened; a new load sees the replacement.
    EXPECT_EQ(mapped->image(), first->image());
    EXPECT_EQ(mapped->anchorUs(), 1000000);
    auto fresh = ThumbnailAtlas::loadFromFile(path);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->anchorUs(), 2000000);
    EXPECT_EQ(fresh->image(), second->image());
}

TEST(AtomicFileWriter, SecondWriterOfTheSameTargetCannotOpen)
{
    TempDir dir;
    kx::AtomicFileWriter a(dir / "same.atlas");
    kx::AtomicFileWriter b(dir / "same.atlas");
    ASSERT_TRUE(a.open());
    ASSERT_TRUE(a.write("first", 5));
    kx::test::LogCapture log;
    EXPECT_FALSE(b.open());
    EXPECT_TRUE(log.contains("CreateFileW failed"));
    EXPECT_FALSE(b.write("x", 1));
    EXPECT_FALSE(b.commit());
    ASSERT_TRUE(a.commit());
    EXPECT_EQ(readFile(dir / "same.atlas"), "first");
    EXPECT_FALSE(fs::exists(dir / "same.atlas.tmp"));
}

TEST(AtomicFileWriter, UncommittedWriterRemovesItsTemporaryFile)
{
    TempDir dir;
    writeFile(dir / "keep.atlas", "old");
    {
        kx::AtomicFileWriter w(dir / "keep.atlas");
        ASSERT_TRUE(w.open());
        ASSERT_TRUE(w.write("new bytes", 9));
        EXPECT_TRUE(fs::exists(dir / "keep.atlas.tmp"));
    }
    EXPECT_FALSE(fs::exists(dir / "keep.atlas.tmp"));
    EXPECT_EQ(readFile(dir / "keep.atlas"), "old");
}

TEST(AtomicFileWriter, StaleTemporaryFromACrashIsReplaced)
{
    TempDir dir;
    writeFile(dir / "c.atlas.tmp", std::string(1000, 'z'));
    kx::AtomicFileWriter w(dir / "c.atlas");
    ASSERT_TRUE(w.open());
    ASSERT_TRUE(w.write("abc", 3));
    ASSERT_TRUE(w.commit());
    EXPECT_EQ(readFile(dir / "c.atlas"), "abc");
}

TEST(AtomicFileWriter, WritesLargerThanOneChunk)
{
    TempDir dir;
    std::string big(kx::AtomicFileWriter::kMaxWriteChunk + 12345, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>(i * 7);
    }
    kx::AtomicFileWriter w(dir / "big.bin");
    ASSERT_TRUE(w.open());
    ASSERT_TRUE(w.write(big.data(), big.size()));
    ASSERT_TRUE(w.write(nullptr, 0));
    ASSERT_TRUE(w.commit());
    EXPECT_EQ(readFile(dir / "big.bin"), big);
}

} // namespace
