// Hostile and broken archives: entries that try to leave the destination, symbolic links, wrong
// passwords, damaged data and cancellation. None of them may write outside the destination or
// leave a partly written file.
#include "ZipTestSupport.h"
#include "utils/zip/ZipExtractor.h"
#include "utils/zip/ZipWriter.h"

#include <gtest/gtest.h>

#include <fstream>

namespace kx {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using test::treeOf;
using test::writeFile;

struct EscapeCase {
    const char* name;
    std::string entryName;
};

class ZipEscape : public ::testing::TestWithParam<EscapeCase> { };

TEST_P(ZipEscape, RefusesTheArchiveAndWritesNothing)
{
    TempDir dir("kx-zip-escape");
    const auto archive = dir / "evil.zip";
    // "@DIR@" stands for this test's own folder, so an absolute name aims at a place the test owns.
    std::string entryName = GetParam().entryName;
    if (const auto at = entryName.find("@DIR@"); at != std::string::npos)
        entryName.replace(at, 5, dir.path().string());
    // A harmless entry first: the hostile one must stop the archive before anything is written.
    test::pythonWriteZip(archive, { { "a/first.txt", "first" }, { entryName, "owned" } });
    const auto dest = dir / "box/dest";
    EXPECT_EQ(extractMatchingTo(archive, dest, ""), zipextract::kDamaged);
    EXPECT_TRUE(treeOf(dest).empty());
    const auto everything = treeOf(dir.path());
    EXPECT_EQ(everything.size(), 1u); // only the archive itself
}

INSTANTIATE_TEST_SUITE_P(Names, ZipEscape,
    ::testing::Values(EscapeCase { "ParentFolder", "../x.txt" }, EscapeCase { "DeepParent", "a/b/../../../x.txt" },
        EscapeCase { "TwoUp", "../../x.txt" }, EscapeCase { "Absolute", "@DIR@/owned.txt" },
        EscapeCase { "Backslashes", "..\\..\\x.txt" }, EscapeCase { "DriveLetter", "C:/x.txt" },
        EscapeCase { "DriveRelative", "c:x.txt" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ZipEntryPath, NormalisesNamesThatStayInside)
{
    const std::vector<std::pair<std::string, std::string>> cases {
        { "a/b.txt", "a/b.txt" },
        { "./a/./b.txt", "a/b.txt" },
        { "a/../b.txt", "b.txt" },
        { "a\\b\\c.txt", "a/b/c.txt" },
        { "a//b.txt", "a/b.txt" },
        { "folder/", "folder" },
        { "./", "" },
        { "..a/b..", "..a/b.." },
    };
    for (const auto& [name, expected] : cases) {
        const auto rel = zipEntryRelativePath(name);
        ASSERT_TRUE(rel.has_value()) << name;
        EXPECT_EQ(rel->generic_string(), expected) << name;
    }
    for (const char* bad : { "", "/", "/a", "..", "../a", "a/../..", "\\a", "C:\\a", "z:" })
        EXPECT_FALSE(zipEntryRelativePath(bad).has_value()) << bad;
}

TEST(ZipSafety, SymbolicLinkEntryIsRefused)
{
    TempDir dir("kx-zip-link");
    const auto archive = dir / "link.zip";
    test::pythonWriteZip(archive, { { "ok.txt", "fine" }, { "@link:escape", "/etc" } });
    const auto dest = dir / "dest";
    EXPECT_EQ(extractMatchingTo(archive, dest, ""), zipextract::kDamaged);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dest / "escape")));
    EXPECT_TRUE(treeOf(dest).empty());
}

TEST(ZipSafety, SymbolicLinkStoredByInfoZipIsRefused)
{
    TempDir dir("kx-zip-infozip-link");
    fs::create_directories(dir / "src");
    writeFile(dir / "src/real.txt", "real");
    fs::create_symlink("/etc/hostname", dir / "src/link");
    int code = -1;
    std::string err;
    test::runProgram({ "/bin/sh", "-c", "cd '" + (dir / "src").string() + "' && zip -q -y ../links.zip real.txt link" },
        &code, &err);
    ASSERT_EQ(code, 0) << err;
    EXPECT_EQ(extractMatchingTo(dir / "links.zip", dir / "dest", ""), zipextract::kDamaged);
    EXPECT_TRUE(treeOf(dir / "dest").empty());
}

TEST(ZipSafety, ExistingSymbolicLinkInsideDestinationIsNotFollowed)
{
    TempDir dir("kx-zip-planted");
    const auto outside = dir / "outside";
    fs::create_directories(outside);
    const auto dest = dir / "dest";
    fs::create_directories(dest);
    fs::create_symlink(outside, dest / "planted");
    const auto archive = dir / "a.zip";
    test::pythonWriteZip(archive, { { "planted/evil.txt", "owned" } });
    EXPECT_EQ(extractMatchingTo(archive, dest, ""), zipextract::kDamaged);
    EXPECT_TRUE(fs::is_empty(outside));

    // A file entry whose own name is an existing link replaces nothing either.
    fs::create_symlink(outside / "target.txt", dest / "direct.txt");
    test::pythonWriteZip(archive, { { "direct.txt", "owned" } });
    EXPECT_EQ(extractMatchingTo(archive, dest, ""), zipextract::kDamaged);
    EXPECT_TRUE(fs::is_empty(outside));
}

TEST(ZipSafety, WrongOrMissingPasswordIsReportedAsSuch)
{
    TempDir dir("kx-zip-password");
    writeFile(dir / "src/a.txt", std::string(10000, 'a'));
    writeFile(dir / "src/b.txt", "bravo");
    const auto archive = dir / "p.zip";
    ASSERT_EQ(createZipFromManifest(
                  { { dir / "src/a.txt", "a.txt" }, { dir / "src/b.txt", "b.txt" } }, archive, "right-password"),
        zipwrite::kOk);

    // ZipCrypto checks a password against one byte, so a wrong password slips past that check
    // once in 256 tries and then fails as corrupt data; of several wrong passwords at least one
    // must be reported as a password error, and none may succeed or leave a file behind.
    int passwordErrors = 0;
    for (const char* wrong : { "wrong-1", "wrong-2", "wrong-3", "wrong-4" }) {
        const auto dest = dir / (std::string("out-") + wrong);
        const int rc = extractMatchingTo(archive, dest, wrong);
        EXPECT_TRUE(rc == zipextract::kBadPassword || rc == zipextract::kDamaged) << rc;
        passwordErrors += rc == zipextract::kBadPassword;
        EXPECT_TRUE(treeOf(dest).empty()) << wrong;
    }
    EXPECT_GE(passwordErrors, 1);
    EXPECT_EQ(extractMatchingTo(archive, dir / "out-none", ""), zipextract::kBadPassword);
    EXPECT_TRUE(treeOf(dir / "out-none").empty());
    EXPECT_EQ(extractMatchingTo(archive, dir / "out-right", "right-password"), zipextract::kOk);
}

TEST(ZipSafety, TruncatedAndCorruptArchivesAreDamaged)
{
    TempDir dir("kx-zip-damaged");
    writeFile(dir / "src/big.txt", std::string(200000, 'z') + "end");
    const auto archive = dir / "d.zip";
    ASSERT_EQ(createZipFromManifest({ { dir / "src/big.txt", "big.txt" } }, archive, ""), zipwrite::kOk);
    const std::string bytes = readFile(archive);

    for (std::size_t keep : { bytes.size() / 2, bytes.size() - 10, std::size_t(30), std::size_t(0) }) {
        const auto cut = dir / ("cut-" + std::to_string(keep) + ".zip");
        writeFile(cut, bytes.substr(0, keep));
        const auto dest = dir / ("out-cut-" + std::to_string(keep));
        EXPECT_EQ(extractMatchingTo(cut, dest, ""), zipextract::kDamaged) << keep;
        EXPECT_TRUE(treeOf(dest).empty()) << keep;
    }

    // Damage inside the compressed data: the directory is intact but the entry fails its
    // decompression or checksum; the target file must not appear, nor a temporary file.
    std::string corrupt = bytes;
    for (std::size_t i = 100; i < 130; ++i)
        corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5a);
    writeFile(dir / "corrupt.zip", corrupt);
    const auto dest = dir / "out-corrupt";
    EXPECT_EQ(extractMatchingTo(dir / "corrupt.zip", dest, ""), zipextract::kDamaged);
    EXPECT_TRUE(fs::is_empty(dest));
}

TEST(ZipSafety, EmptyMissingAndUnwritableCases)
{
    TempDir dir("kx-zip-misc");
    const auto empty = dir / "empty.zip";
    ASSERT_EQ(createZipFromManifest({}, empty, "pw"), zipwrite::kOk);
    EXPECT_EQ(fs::file_size(empty), 22u);
    int code = -1;
    EXPECT_EQ(test::runPython(
                  "import sys,zipfile;print(len(zipfile.ZipFile(sys.argv[1]).infolist()))", { empty.string() }, &code),
        "0\n");
    EXPECT_EQ(extractMatchingTo(empty, dir / "out-empty", "pw"), zipextract::kDamaged);

    EXPECT_EQ(extractMatchingTo(dir / "missing.zip", dir / "out-missing", ""), zipextract::kFailed);

    writeFile(dir / "src/a.txt", "a");
    ASSERT_EQ(createZipFromManifest({ { dir / "src/a.txt", "a.txt" } }, dir / "a.zip", ""), zipwrite::kOk);
    writeFile(dir / "blocker", "a file where the destination folder should be");
    EXPECT_EQ(extractMatchingTo(dir / "a.zip", dir / "blocker", ""), zipextract::kFailed);
    EXPECT_EQ(extractMatchingTo(dir / "a.zip", dir / "blocker/sub", ""), zipextract::kFailed);
}

TEST(ZipSafety, UnsupportedEncryptionMethodIsRefused)
{
    TempDir dir("kx-zip-strong");
    const auto archive = dir / "strong.zip";
    test::pythonWriteZip(archive, { { "a.txt", "alpha" } });
    // Mark the entry as using strong encryption (flag bits 0 and 6) in both of its headers.
    std::string bytes = readFile(archive);
    for (const std::string& sig : { std::string("PK\x03\x04", 4), std::string("PK\x01\x02", 4) }) {
        const auto at = bytes.find(sig);
        ASSERT_NE(at, std::string::npos);
        bytes[at + (sig[2] == 3 ? 6 : 8)] = 0x41;
    }
    writeFile(archive, bytes);
    EXPECT_EQ(extractMatchingTo(archive, dir / "out", "pw"), zipextract::kFailed);
    EXPECT_TRUE(treeOf(dir / "out").empty());
}

TEST(ZipCancel, ExtractionStopsBeforeTheNextEntry)
{
    TempDir dir("kx-zip-cancel");
    std::vector<ZipEntry> manifest;
    for (int i = 0; i < 4; ++i) {
        writeFile(dir / ("src/" + std::to_string(i) + ".txt"), std::string(1000, char('a' + i)));
        manifest.push_back({ dir / ("src/" + std::to_string(i) + ".txt"), std::to_string(i) + ".txt" });
    }
    ASSERT_EQ(createZipFromManifest(manifest, dir / "c.zip", "pw"), zipwrite::kOk);

    std::atomic<bool> cancel { true };
    EXPECT_EQ(extractMatchingTo(dir / "c.zip", dir / "out-before", "pw", {}, {}, &cancel), zipextract::kCancelled);
    EXPECT_TRUE(treeOf(dir / "out-before").empty());

    cancel = false;
    EXPECT_EQ(extractMatchingTo(
                  dir / "c.zip", dir / "out-after-one", "pw", {}, [&](int done, int) { cancel = done >= 1; }, &cancel),
        zipextract::kCancelled);
    EXPECT_EQ(treeOf(dir / "out-after-one").size(), 1u);
}

TEST(ZipCancel, WriterRemovesThePartialArchive)
{
    TempDir dir("kx-zip-cancel-write");
    std::vector<ZipEntry> manifest;
    for (int i = 0; i < 3; ++i) {
        writeFile(dir / ("src/" + std::to_string(i)), std::string(50000, char('a' + i)));
        manifest.push_back({ dir / ("src/" + std::to_string(i)), "e" + std::to_string(i) });
    }
    std::atomic<bool> cancel { true };
    EXPECT_EQ(createZipFromManifest(manifest, dir / "before.zip", "pw", {}, &cancel), zipwrite::kCancelled);
    EXPECT_FALSE(fs::exists(dir / "before.zip"));

    cancel = false;
    int calls = 0;
    EXPECT_EQ(createZipFromManifest(
                  manifest, dir / "during.zip", "pw",
                  [&](int, int) {
                      ++calls;
                      cancel = true;
                  },
                  &cancel),
        zipwrite::kCancelled);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(fs::exists(dir / "during.zip"));
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename(), "src") << "left behind: " << e.path();
}

TEST(ZipWriterErrors, UnreadableSourceAndUnopenableOutput)
{
    TempDir dir("kx-zip-write-errors");
    writeFile(dir / "src/a.txt", "a");
    EXPECT_EQ(createZipFromManifest(
                  { { dir / "src/a.txt", "a.txt" }, { dir / "src/missing.txt", "m.txt" } }, dir / "out.zip", "pw"),
        zipwrite::kAddFailed);
    EXPECT_FALSE(fs::exists(dir / "out.zip"));

    EXPECT_EQ(createZipFromManifest({ { dir / "src", "folder" } }, dir / "out.zip", ""), zipwrite::kAddFailed);
    EXPECT_EQ(
        createZipFromManifest({ { dir / "src/a.txt", "a.txt" }, { dir / "src/a.txt", "a.txt" } }, dir / "dup.zip", ""),
        zipwrite::kAddFailed);

    EXPECT_EQ(createZipFromManifest({ { dir / "src/a.txt", "a.txt" } }, dir / "no/such/folder/out.zip", ""),
        zipwrite::kCannotOpen);
    EXPECT_EQ(createZipFromManifest({}, dir / "no/such/folder/empty.zip", ""), zipwrite::kCannotOpen);
}

} // namespace
} // namespace kx
