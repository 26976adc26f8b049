#include "utils/json/ProjectPaths.h"
#include "support/LogCapture.h"
#include "utils/json/OpaqueBlob.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using kx::test::LogCapture;
using nlohmann::json;

TEST(ProjectPaths, PrefixIsTwentyOneCharacters)
{
    EXPECT_EQ(kx::kProjectPathPrefix.size(), 21u);
}

TEST(ProjectPaths, ResolveTable)
{
    struct Case {
        const char* stored;
        const char* base;
        const char* expected;
    };
    const Case cases[] = {
        { "kxTargetDirectory:///Asset\\a.mp4", "C:/p/1", "C:/p/1/Asset/a.mp4" },
        { "kxTargetDirectory:///Asset/a.mp4", "/home/u/p", "/home/u/p/Asset/a.mp4" },
        { "kxTargetDirectory:///", "C:/p/1", "C:/p/1/" },
        { "D:/x.mp4", "C:/p/1", "D:/x.mp4" },
        { "kxtargetdirectory:///a.mp4", "C:/p/1", "kxtargetdirectory:///a.mp4" },
        { "kxTargetDirectory://a.mp4", "C:/p/1", "kxTargetDirectory://a.mp4" },
        { "", "C:/p/1", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(kx::resolveProjectPath(c.stored, c.base), c.expected) << c.stored;
}

TEST(ProjectPaths, RelativizeTable)
{
    struct Case {
        const char* path;
        const char* base;
        const char* expected;
    };
    const Case cases[] = {
        { "C:/p/1/Asset/a.mp4", "C:/p/1", "kxTargetDirectory:///Asset/a.mp4" },
        { "C:/p/1\\Asset\\a.mp4", "C:/p/1", "kxTargetDirectory:///Asset\\a.mp4" },
        { "D:/x.mp4", "C:/p/1", "D:/x.mp4" },
        { "C:/p/1", "C:/p/1", "kxTargetDirectory:///" },
        { "c:/p/1/a.mp4", "C:/p/1", "c:/p/1/a.mp4" },
        // A sibling folder that only extends the base's last name is relativized too.
        { "C:/p/10/a.mp4", "C:/p/1", "kxTargetDirectory:///0/a.mp4" },
        { "C:/p/1/a.mp4", "", "C:/p/1/a.mp4" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(kx::relativizeProjectPath(c.path, c.base), c.expected) << c.path;
}

TEST(ProjectPaths, RoundTripThroughPrefix)
{
    const std::string base = "/home/user/KX Projects/Ünïcode 1";
    for (const char* rel : { "Asset/a.mp4", "media/sub dir/b.png", "x" }) {
        const std::string absolute = base + "/" + rel;
        const std::string stored = kx::relativizeProjectPath(absolute, base);
        EXPECT_EQ(stored.rfind(std::string(kx::kProjectPathPrefix), 0), 0u);
        EXPECT_EQ(kx::resolveProjectPath(stored, base), absolute);
        // The project folder moved: the stored path follows it.
        EXPECT_EQ(kx::resolveProjectPath(stored, "/mnt/usb/copy"), std::string("/mnt/usb/copy/") + rel);
    }
    EXPECT_EQ(kx::resolveProjectPath(kx::relativizeProjectPath(base, base), base), base + "/");
}

TEST(ProjectPaths, BaseDirectoryIsPerThreadAndRestored)
{
    kx::setCurrentPathBaseDir("");
    EXPECT_EQ(kx::exchangeCurrentPathBaseDir("/p/main"), "");
    std::string seenInOtherThread = "unset";
    std::thread([&] { seenInOtherThread = kx::currentPathBaseDir(); }).join();
    EXPECT_EQ(seenInOtherThread, "");
    EXPECT_EQ(kx::currentPathBaseDir(), "/p/main");

    try {
        kx::ScopedPathBaseDir scope("/p/inner");
        EXPECT_EQ(kx::currentPathBaseDir(), "/p/inner");
        throw std::runtime_error("serialiser failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(kx::currentPathBaseDir(), "/p/main");
    kx::setCurrentPathBaseDir("");
    EXPECT_EQ(kx::currentPathBaseDir(), "");
}

TEST(OpaqueBlob, WriteTable)
{
    struct Case {
        const char* blob;
        bool written;
        json value;
    };
    const Case cases[] = {
        { "", false, nullptr },
        { "null", false, nullptr },
        { "{}", true, json::object() },
        { "[1,2]", true, json::array({ 1, 2 }) },
        { "\"text\"", true, "text" },
        { "42", true, 42 },
        { "{\"a\":{\"b\":true}}", true, json { { "a", { { "b", true } } } } },
    };
    for (const Case& c : cases) {
        json obj = json::object();
        kx::writeOpaqueBlob(obj, "extra", c.blob);
        EXPECT_EQ(obj.contains("extra"), c.written) << c.blob;
        if (c.written) {
            EXPECT_EQ(obj["extra"], c.value) << c.blob;
        }
    }
}

TEST(OpaqueBlob, MalformedBlobIsLoggedAndOmitted)
{
    LogCapture log;
    json obj = json::object();
    const std::string blob = "{\"a\": " + std::string(200, 'x');
    kx::writeOpaqueBlob(obj, "extra", blob);
    EXPECT_FALSE(obj.contains("extra"));
    const auto records = log.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, spdlog::level::warn);
    EXPECT_NE(records[0].message.find("Serialization: opaque blob 'extra' has malformed JSON"), std::string::npos);
    EXPECT_NE(records[0].message.find("Content (first 96 chars): " + blob.substr(0, 96)), std::string::npos);
    EXPECT_EQ(records[0].message.find(blob.substr(0, 97)), std::string::npos);
}

TEST(OpaqueBlob, ReadTable)
{
    struct Case {
        json value;
        const char* expected; // field after reading, starting from "old"
    };
    const Case cases[] = {
        { nullptr, "old" },
        { json::object(), "old" },
        { json::array(), "old" },
        { "", "old" },
        { "text", "\"text\"" },
        { json { { "b", 1 }, { "a", "é" } }, "{\"a\":\"é\",\"b\":1}" },
        { json::array({ 1, 2 }), "[1,2]" },
        { false, "false" },
        { 0, "0" },
    };
    for (const Case& c : cases) {
        std::string field = "old";
        kx::readOpaqueBlob(field, json { { "extra", c.value } }, "extra");
        EXPECT_EQ(field, c.expected) << c.value.dump();
    }
    std::string field = "old";
    kx::readOpaqueBlob(field, json::object(), "extra");
    EXPECT_EQ(field, "old");
}

TEST(OpaqueBlob, StringBlobRoundTrips)
{
    std::string field;
    kx::readOpaqueBlob(field, json { { "extra", "text" } }, "extra");
    json obj = json::object();
    kx::writeOpaqueBlob(obj, "extra", field);
    EXPECT_EQ(obj["extra"], "text");
}
