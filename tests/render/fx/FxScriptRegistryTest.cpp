// Finding fx bundles by id: root search, remembered outcomes and ids that may not leave the root.
#include "render/fx/FxScriptRegistry.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr const char* kValid = R"({"defaultLength":3.7,"layers":[{"effectAdjusts":[{"id":"u","name":"transform"}]}]})";

class FxRegistry : public ::testing::Test {
protected:
    kx::test::TempDir tmp { "kx-fx-registry" };
    fs::path program() const { return tmp.path() / "a" / "b" / "c" / "bin"; }
    fs::path root() const { return program() / "BuiltinAssets" / "Fx"; }
    void SetUp() override { fs::create_directories(program()); }
    void bundle(const std::string& id, const std::string& text)
    {
        fs::create_directories(root() / id);
        kx::test::writeFile(root() / id / "data.json", text);
    }
};

TEST_F(FxRegistry, LoadsOnceAndHandsOutTheSamePointer)
{
    bundle("20250609_light_01", kValid);
    kx::FxScriptRegistry registry(program());
    kx::test::LogCapture log;
    const kx::FxScript* first = registry.find("20250609_light_01");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->bundlePath, (fs::absolute(root()) / "20250609_light_01").lexically_normal().string());
    EXPECT_DOUBLE_EQ(first->defaultLength, 3.7);
    fs::remove_all(root() / "20250609_light_01");
    EXPECT_EQ(registry.find("20250609_light_01"), first);
    EXPECT_EQ(log.count(spdlog::level::info, "fx registry: loaded '20250609_light_01' (1 layers)"), 1);
}

TEST_F(FxRegistry, FailuresAreRememberedAndLoggedOnce)
{
    bundle("empty", "{}");
    bundle("broken", "{\"layers\":");
    bundle("array", "[]");
    fs::create_directories(root() / "folder" / "data.json");
    fs::create_directories(root() / "nofile");
    kx::FxScriptRegistry registry(program());
    kx::test::LogCapture log;
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(registry.find(""), nullptr);
        for (const char* id : { "empty", "broken", "array", "folder", "nofile", "missing" })
            EXPECT_EQ(registry.find(id), nullptr) << id;
    }
    EXPECT_EQ(log.count(spdlog::level::warn, "fx script 'broken': malformed data.json"), 1);
    EXPECT_EQ(log.count(spdlog::level::warn, "fx script 'array': malformed data.json"), 1);
    for (const char* id : { "folder", "nofile", "missing" })
        EXPECT_EQ(log.count(spdlog::level::debug, std::string("fx registry: no data.json for '") + id + "'"), 1);
    EXPECT_EQ(log.count("'empty'"), 0) << log.dump();

    // Fixing a file later is not seen during the run.
    kx::test::writeFile(root() / "empty" / "data.json", kValid);
    EXPECT_EQ(registry.find("empty"), nullptr);
}

TEST_F(FxRegistry, IdsThatAreNotPlainFolderNamesAreRefused)
{
    bundle("inner", kValid);
    fs::create_directories(tmp.path() / "outside");
    kx::test::writeFile(tmp.path() / "outside" / "data.json", kValid);
    kx::test::writeFile(root() / "data.json", kValid);
    kx::FxScriptRegistry registry(program());
    kx::test::LogCapture log;
    for (const char* id : { "..", ".", "../../../../../outside", "inner/../inner", "a\\b", "c:inner", "/inner" }) {
        EXPECT_EQ(registry.find(id), nullptr) << id;
        EXPECT_EQ(log.count(spdlog::level::debug, std::string("no data.json for '") + id + "'"), 1) << id;
    }
    EXPECT_NE(registry.find("inner"), nullptr);
    EXPECT_TRUE(kx::FxScriptRegistry::isPlainBundleId("split_2x2"));
    EXPECT_TRUE(kx::FxScriptRegistry::isPlainBundleId("..."));
}

TEST_F(FxRegistry, RootSearch)
{
    kx::FxScriptRegistry registry(program());
    kx::test::LogCapture log;
    EXPECT_EQ(registry.locateRoot(), "");
    EXPECT_EQ(registry.find("x"), nullptr);
    EXPECT_EQ(registry.find("x"), nullptr);
    EXPECT_EQ(registry.find("y"), nullptr);
    EXPECT_EQ(log.count(spdlog::level::warn, "fx registry: bundle not staged, 'x' degrades to passthrough"), 1);
    EXPECT_EQ(log.count(spdlog::level::warn, "'y' degrades to passthrough"), 1);

    // Four folders above the program is too far; three is found; a closer one wins.
    const fs::path tooFar = tmp.path() / "resources" / "BuiltinAssets" / "Fx";
    fs::create_directories(tooFar);
    EXPECT_EQ(registry.locateRoot(), "");
    const fs::path three = tmp.path() / "a" / "resources" / "BuiltinAssets" / "Fx";
    fs::create_directories(three);
    EXPECT_EQ(registry.locateRoot(), three.lexically_normal().string());
    const fs::path here = program() / "resources" / "BuiltinAssets" / "Fx";
    fs::create_directories(here);
    EXPECT_EQ(registry.locateRoot(), here.lexically_normal().string());
    kx::test::writeFile(root().parent_path().string() + "/Fx", "a file counts too");
    EXPECT_EQ(registry.locateRoot(), root().lexically_normal().string());
}

} // namespace
