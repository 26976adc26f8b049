// Archives written here are read back by Info-ZIP unzip and Python's zipfile, and archives those
// tools write are extracted here.
#include "ZipTestSupport.h"
#include "utils/zip/ZipExtractor.h"
#include "utils/zip/ZipWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace kx {
namespace {

using test::readFile;
using test::runProgram;
using test::runPython;
using test::TempDir;
using test::treeOf;
using test::writeFile;

const std::string kPassword = "Gd2Ns-rTwXuo-PeB5Hc-LsQrZa";

std::string randomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(rng());
    return s;
}

// A small project-like tree: text, binary, an empty file, a nested folder and a non-ASCII name.
struct Fixture {
    TempDir dir { "kx-zip-peer" };
    std::vector<ZipEntry> manifest;
    std::map<std::string, std::string> expected; // archive name -> contents

    Fixture()
    {
        add("config.json", R"({"version":1})", "Proj/config.json");
        add("media/clip.bin", randomBytes(300000, 7), "Proj/Asset/clip.bin");
        add("empty.txt", "", "Proj/empty.txt");
        add("fonts/Noto.ttf", std::string(5000, 'f'), "Proj\\Font\\Noto.ttf"); // written with "/"
        add("名前.txt", "unicode name", "Proj/名前.txt");
    }

    void add(const std::string& source, const std::string& bytes, const std::string& name)
    {
        writeFile(dir / ("src/" + source), bytes);
        manifest.push_back({ dir / ("src/" + source), name });
        std::string stored = name;
        std::replace(stored.begin(), stored.end(), '\\', '/');
        expected[stored] = bytes;
    }
};

TEST(ZipPeers, EncryptedArchivePassesUnzipIntegrityTest)
{
    Fixture f;
    const auto archive = f.dir / "package.kx";
    std::vector<std::pair<int, int>> calls;
    ASSERT_EQ(createZipFromManifest(
                  f.manifest, archive, kPassword, [&](int done, int total) { calls.emplace_back(done, total); }),
        zipwrite::kOk);
    const std::vector<std::pair<int, int>> expectedCalls { { 1, 5 }, { 2, 5 }, { 3, 5 }, { 4, 5 }, { 5, 5 } };
    EXPECT_EQ(calls, expectedCalls);

    int code = -1;
    std::string err;
    const std::string out = runProgram({ "unzip", "-t", "-P", kPassword, archive.string() }, &code, &err);
    EXPECT_EQ(code, 0) << out << err;
    EXPECT_NE(out.find("No errors detected"), std::string::npos) << out;

    // Without the password unzip cannot read a single entry.
    runProgram({ "unzip", "-t", "-P", "not-the-password", archive.string() }, &code, &err);
    EXPECT_NE(code, 0);
}

TEST(ZipPeers, PythonReadsNamesFlagsAndContents)
{
    Fixture f;
    const auto archive = f.dir / "package.kx";
    ASSERT_EQ(createZipFromManifest(f.manifest, archive, kPassword), zipwrite::kOk);

    // One line per entry: name, encrypted flag, UTF-8 name flag, method, host system and format
    // version, whether an NTFS time field (0x000a) is present, and the SHA-256 of the decrypted
    // contents.
    const std::string script = R"(
import sys, zipfile, hashlib, struct
z = zipfile.ZipFile(sys.argv[1])
z.setpassword(sys.argv[2].encode())
for i in z.infolist():
    extra, ids, at = i.extra, [], 0
    while at + 4 <= len(extra):
        hid, size = struct.unpack('<HH', extra[at:at + 4]); ids.append(hid); at += 4 + size
    print('%s|%d|%d|%d|%d|%d|%d|%s' % (i.filename, i.flag_bits & 1, (i.flag_bits >> 11) & 1, i.compress_type,
          i.create_system, i.create_version, 0x000a in ids, hashlib.sha256(z.read(i)).hexdigest()))
)";
    int code = -1;
    const std::string out = runPython(script, { archive.string(), kPassword }, &code);
    ASSERT_EQ(code, 0) << out;

    std::string expected;
    for (const auto& entry : f.manifest) {
        std::string name = entry.archiveName;
        std::replace(name.begin(), name.end(), '\\', '/');
        int hc = -1;
        const std::string sha
            = runPython("import sys,hashlib;print(hashlib.sha256(open(sys.argv[1],'rb').read()).hexdigest())",
                { entry.sourcePath.string() }, &hc);
        expected += name + "|1|1|8|10|45|1|" + sha;
    }
    EXPECT_EQ(out, expected);
}

TEST(ZipPeers, OwnRoundTripRestoresTheTree)
{
    Fixture f;
    const auto archive = f.dir / "package.kx";
    ASSERT_EQ(createZipFromManifest(f.manifest, archive, kPassword), zipwrite::kOk);
    const auto dest = f.dir / "out";
    std::vector<std::pair<int, int>> calls;
    ASSERT_EQ(extractMatchingTo(archive, dest, kPassword, {}, [&](int d, int t) { calls.emplace_back(d, t); }),
        zipextract::kOk);
    EXPECT_EQ(treeOf(dest), f.expected);
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls.back(), std::make_pair(5, 5));
}

TEST(ZipPeers, UnencryptedArchiveForTheFeedbackUpload)
{
    Fixture f;
    const auto archive = f.dir / "kx_feedback_log.zip";
    ASSERT_EQ(createZipFromManifest(f.manifest, archive, ""), zipwrite::kOk);
    int code = -1;
    const std::string out = runPython(R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
print(sum(i.flag_bits & 1 for i in z.infolist()), len(z.infolist()))
)",
        { archive.string() }, &code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out, "0 5\n");
}

TEST(ZipPeers, ExtractsArchiveMadeByZipWithPassword)
{
    TempDir dir("kx-zip-infozip");
    writeFile(dir / "src/a.txt", "alpha");
    writeFile(dir / "src/sub/deeper/b.bin", randomBytes(70000, 3));
    int code = -1;
    std::string err;
    runProgram(
        { "/bin/sh", "-c", "cd '" + (dir / "src").string() + "' && zip -q -r -P secret ../peer.zip ." }, &code, &err);
    ASSERT_EQ(code, 0) << err;

    const auto dest = dir / "out";
    ASSERT_EQ(extractMatchingTo(dir / "peer.zip", dest, "secret"), zipextract::kOk);
    EXPECT_EQ(treeOf(dest), treeOf(dir / "src"));
    EXPECT_TRUE(std::filesystem::is_directory(dest / "sub/deeper"));
}

TEST(ZipPeers, ExtractsArchiveMadeByPythonWithFilter)
{
    TempDir dir("kx-zip-python");
    const auto archive = dir / "py.zip";
    test::pythonWriteZip(archive,
        { { "root/", "" }, { "root/keep/one.txt", "1" }, { "root/skip/two.txt", "2" },
            { "root/keep/three.txt", "3" } });
    std::vector<std::pair<int, int>> calls;
    const auto dest = dir / "out";
    ASSERT_EQ(
        extractMatchingTo(
            archive, dest, "", [](std::string_view name) { return name.find("/skip/") == std::string_view::npos; },
            [&](int d, int t) { calls.emplace_back(d, t); }),
        zipextract::kOk);
    const std::map<std::string, std::string> expected { { "root/keep/one.txt", "1" }, { "root/keep/three.txt", "3" } };
    EXPECT_EQ(treeOf(dest), expected);
    // Skipped and folder entries count too.
    const std::vector<std::pair<int, int>> expectedCalls { { 1, 4 }, { 2, 4 }, { 3, 4 }, { 4, 4 } };
    EXPECT_EQ(calls, expectedCalls);
}

} // namespace
} // namespace kx
