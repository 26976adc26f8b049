// The header fields stamped into finished archives, checked with Python's zipfile as the reader.
#include "utils/zip/ZipHeaderStamp.h"
#include "ZipTestSupport.h"
#include "utils/zip/ZipExtractor.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

using test::readFile;
using test::runPython;
using test::TempDir;
using test::treeOf;
using test::writeFile;

// Per entry: name, UTF-8 flag, host system, format version; then whether every CRC checks out.
const char* kDescribe = R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
for i in z.infolist():
    print('%s|%d|%d|%d' % (i.filename, (i.flag_bits >> 11) & 1, i.create_system, i.create_version))
print(z.testzip() is None, z.comment.decode())
)";

TEST(ZipHeaderStamp, StampsEveryEntryOfAnArchiveWithATrailingComment)
{
    TempDir dir("kx-zip-stamp");
    const auto archive = dir / "commented.zip";
    int code = -1;
    const std::string made = runPython(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.comment = b'made elsewhere'
    z.writestr('a/one.txt', 'one' * 100)
    z.writestr('two.bin', bytes(range(256)))
)",
        { archive.string() }, &code);
    ASSERT_EQ(code, 0) << made;

    ASSERT_TRUE(stampZipHeaderFields(archive, kZipVersionMadeBy, kZipUtf8NameFlag));

    const std::string out = runPython(kDescribe, { archive.string() }, &code);
    ASSERT_EQ(code, 0) << out;
    EXPECT_EQ(out, "a/one.txt|1|10|45\ntwo.bin|1|10|45\nTrue made elsewhere\n");
    // The local headers were rewritten in place too; the extractor still finds every entry's data
    // through them.
    const auto dest = dir / "out";
    ASSERT_EQ(extractMatchingTo(archive, dest, ""), zipextract::kOk);
    EXPECT_EQ(treeOf(dest).at("a/one.txt").size(), 300u);
}

TEST(ZipHeaderStamp, RefusesFilesWhoseStructureCannotBeFollowed)
{
    TempDir dir("kx-zip-stamp-bad");
    const auto archive = dir / "good.zip";
    test::pythonWriteZip(archive, { { "x.txt", "payload" } });
    const std::string whole = readFile(archive);

    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string badOffset = whole;
    badOffset[badOffset.size() - 3] = '\x7f'; // central directory offset far beyond the end
    const Case cases[] = {
        { "empty", "" },
        { "not a zip", std::string(100, 'z') },
        { "cut before the end record", whole.substr(0, whole.size() - 10) },
        { "central directory out of range", badOffset },
    };
    for (const Case& c : cases) {
        const auto path = dir / "case.zip";
        writeFile(path, c.bytes);
        EXPECT_FALSE(stampZipHeaderFields(path, kZipVersionMadeBy, kZipUtf8NameFlag)) << c.name;
        EXPECT_EQ(readFile(path), c.bytes) << c.name;
    }
    EXPECT_FALSE(stampZipHeaderFields(dir / "missing.zip", kZipVersionMadeBy, kZipUtf8NameFlag));
}

} // namespace
} // namespace kx
