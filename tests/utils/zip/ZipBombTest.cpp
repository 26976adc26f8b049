// Archives built to fill the disk: refused by their declared sizes before anything is written, or
// by the bytes really written when the sizes lie; either way nothing of them is left behind.
#include "ZipTestSupport.h"
#include "utils/zip/ZipExtractor.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace kx {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::treeOf;

// A small first entry, then `megabytes` of zeros (about 1000:1 when deflated). With `lie` the
// zeros entry declares an uncompressed size of 1 byte in both headers.
void writeBomb(const fs::path& archive, int megabytes, bool lie)
{
    const std::string script = R"(
import struct, sys, zipfile
out, mb, lie = sys.argv[1], int(sys.argv[2]), sys.argv[3] == '1'
with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('a/first.txt', 'first')
    z.writestr('a/zeros.bin', bytes(mb << 20))
if lie:
    data = bytearray(open(out, 'rb').read())
    local = data.find(b'PK\x03\x04', 1)
    struct.pack_into('<I', data, local + 22, 1)
    central = data.rfind(b'PK\x01\x02')
    struct.pack_into('<I', data, central + 24, 1)
    open(out, 'wb').write(bytes(data))
)";
    int code = -1;
    const std::string out
        = test::runPython(script, { archive.string(), std::to_string(megabytes), lie ? "1" : "0" }, &code);
    ASSERT_EQ(code, 0) << out;
}

TEST(ZipBomb, ExpansionBeyondTheLimitsIsDamagedAndLeavesNothing)
{
    // 80 MiB of zeros from an archive of about 80 KB: far beyond 100:1 and past the free 64 MiB.
    for (const bool lie : { false, true }) {
        SCOPED_TRACE(lie ? "sizes lie" : "sizes declared");
        TempDir dir("kx-zip-bomb");
        const fs::path archive = dir / "bomb.zip";
        writeBomb(archive, 80, lie);
        ASSERT_LT(fs::file_size(archive), 1u << 20);
        const fs::path dest = dir / "out";
        fs::create_directories(dest / "kept");
        test::writeFile(dest / "kept" / "before.txt", "was here");
        EXPECT_EQ(extractMatchingTo(archive, dest, ""), zipextract::kDamaged);
        EXPECT_EQ(treeOf(dest), (std::map<std::string, std::string> { { "kept/before.txt", "was here" } }));
        EXPECT_FALSE(fs::exists(dest / "a"));
    }
}

TEST(ZipBomb, RepetitiveContentWithinTheFreeAllowanceIsExtracted)
{
    TempDir dir("kx-zip-bomb");
    const fs::path archive = dir / "zeros.zip";
    writeBomb(archive, 8, false);
    EXPECT_EQ(extractMatchingTo(archive, dir / "out", ""), zipextract::kOk);
    EXPECT_EQ(fs::file_size(dir / "out" / "a" / "zeros.bin"), 8u << 20);
}

TEST(ZipBomb, LimitsAndWriteErrors)
{
    EXPECT_EQ(zipextract::maxExtractedBytes(0), zipextract::kRatioFreeBytes);
    EXPECT_EQ(zipextract::maxExtractedBytes(256 << 10), zipextract::kRatioFreeBytes);
    EXPECT_EQ(zipextract::maxExtractedBytes(1 << 20), 100u << 20); // a 1 MiB archive never gives 1 GiB
    EXPECT_EQ(zipextract::maxExtractedBytes(10ull << 20), 1000ull << 20);
    EXPECT_EQ(zipextract::maxExtractedBytes(1ull << 40), zipextract::kMaxTotalBytes);
    EXPECT_EQ(zipextract::maxExtractedBytes(~0ull), zipextract::kMaxTotalBytes);
    // A full disk is its own result, as package import reports "not enough disk space" for it.
    EXPECT_EQ(zipextract::resultForWriteError(ENOSPC), zipextract::kNoSpace);
    EXPECT_EQ(zipextract::resultForWriteError(EDQUOT), zipextract::kNoSpace);
    EXPECT_EQ(zipextract::resultForWriteError(EIO), zipextract::kFailed);
}

} // namespace
} // namespace kx
