// Built-in content at every start: the colour blocks of the Default library and the first-run
// user library.
#include "MediaPanelTestSupport.h"

#include <QImage>
#include <QSettings>

namespace kx::test {
namespace {

namespace fs = std::filesystem;

TEST(MediaFirstRun, TenColourBlocksWithTheirExactPixelsAndOneLibrary)
{
    IsolatedUserFolders user;
    struct Block {
        const char* name;
        int size;
        QRgb color;
    };
    const Block blocks[] = { { "green.png", 100, 0xFF02CC21 }, { "red.png", 100, 0xFFE93423 },
        { "navy.png", 100, 0xFF3B4B7C }, { "sky_blue.png", 100, 0xFF89D0F0 }, { "purple.png", 100, 0xFFBCA4DE },
        { "yellow.png", 100, 0xFFF8D875 }, { "sage_green.png", 100, 0xFFBDD0BA }, { "clear.png", 270, 0xFF2F2F2F },
        { "white.png", 270, 0xFFFFFFFF }, { "black.png", 270, 0xFF000000 } };
    std::string library;
    {
        PanelUnderTest panel;
        const media::MediaFolder* def = panel->store().findFolder("default");
        ASSERT_NE(def, nullptr);
        ASSERT_EQ(def->assets.size(), 10u);
        for (std::size_t i = 0; i < 10; ++i) {
            const media::MediaAsset& a = def->assets[i];
            SCOPED_TRACE(blocks[i].name);
            EXPECT_EQ(a.uniqueId, blocks[i].name);
            EXPECT_EQ(a.displayName, blocks[i].name);
            EXPECT_EQ(a.type, media::MediaType::Photo);
            EXPECT_EQ(a.addedAtMs, static_cast<std::int64_t>(i + 1));
            EXPECT_EQ(a.filePath, panel->libraryRoot() / "default" / blocks[i].name);
            QImage image(toQString(a.filePath));
            ASSERT_FALSE(image.isNull());
            EXPECT_TRUE(image.hasAlphaChannel());
            EXPECT_EQ(image.size(), QSize(blocks[i].size, blocks[i].size));
            EXPECT_EQ(image.pixel(0, 0), blocks[i].color);
            EXPECT_EQ(image.pixel(blocks[i].size - 1, blocks[i].size - 1), blocks[i].color);
            if (std::string_view(blocks[i].name) == "clear.png") {
                EXPECT_EQ(image.pixel(30, 0), 0xFF000000u);
                EXPECT_EQ(image.pixel(29, 29), 0xFF2F2F2Fu);
                EXPECT_EQ(image.pixel(45, 75), 0xFF000000u); // square (row 2, column 1)
                EXPECT_EQ(image.pixel(75, 75), 0xFF2F2F2Fu);
            } else {
                EXPECT_EQ(image.pixel(blocks[i].size / 2, 7), blocks[i].color);
            }
        }
        int users = 0;
        for (const auto& folder : panel->store().folders()) {
            if (!folder.builtin) {
                ++users;
                EXPECT_EQ(folder.displayName, "New Library");
                library = folder.folderId;
            }
        }
        EXPECT_EQ(users, 1);
        EXPECT_EQ(QSettings().value(media::MediaPanelViewModel::kDefaultInitializedKey).toInt(), 1);
        panel->deleteFolder(QString::fromStdString(library));
    }
    // A second start adds nothing: the deleted first library stays deleted, the blocks stay ten.
    PanelUnderTest again;
    EXPECT_EQ(again->store().findFolder("default")->assets.size(), 10u);
    for (const auto& folder : again->store().folders())
        EXPECT_TRUE(folder.builtin) << folder.displayName;
}

TEST(MediaFirstRun, MissingAndDeletedBlocks)
{
    IsolatedUserFolders user;
    bool redInstalled = false;
    auto options = testOptions();
    options.builtinLookup = [&](const QString& folder, const QString& file) {
        if (file == QStringLiteral("red.png") && !redInstalled)
            return QString();
        return colorBlockSource(folder, file);
    };
    auto names = [](const PanelUnderTest& panel) {
        std::vector<std::pair<std::string, std::int64_t>> out;
        for (const auto& a : panel->store().findFolder("default")->assets)
            out.emplace_back(a.uniqueId, a.addedAtMs);
        return out;
    };
    {
        PanelUnderTest panel(options);
        const auto blocks = names(panel);
        ASSERT_EQ(blocks.size(), 9u);
        EXPECT_EQ(blocks[1], std::make_pair(std::string("navy.png"), std::int64_t(3)));
        EXPECT_FALSE(fs::exists(panel->libraryRoot() / "default" / "red.png"));
    }
    redInstalled = true;
    fs::path white;
    {
        PanelUnderTest panel(options);
        panel->selectNode("default");
        EXPECT_EQ(panel.gridIds().mid(0, 3), QStringList({ "green.png", "red.png", "navy.png" }));
        white = panel->libraryRoot() / "default" / "white.png";
    }
    fs::remove(white);
    PanelUnderTest panel(options);
    EXPECT_TRUE(fs::exists(white)); // copied again, its record kept
    EXPECT_EQ(panel->store().findFolder("default")->assets.size(), 10u);
}

} // namespace
} // namespace kx::test
