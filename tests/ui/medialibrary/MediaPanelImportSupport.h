#pragma once
// Generated files with chosen names, imported into the panel's first user library.
#include "MediaPanelTestSupport.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <fstream>

namespace kx::test {

struct ImportedFiles {
    std::shared_ptr<TempDir> dir = std::make_shared<TempDir>();
    QString photo; // photo.jpg, 640 x 480
    QString video; // clip.mp4, 2 s
    QString text; // notes.txt, not a medium
    std::string library; // the first user library
};

inline ImportedFiles stageFixtures()
{
    namespace fs = std::filesystem;
    ImportedFiles files;
    const fs::path photo = files.dir->path() / "photo.jpg";
    const fs::path video = files.dir->path() / "clip.mp4";
    const fs::path text = files.dir->path() / "notes.txt";
    fs::copy_file(makeImage(640, 480, "jpg"), photo);
    ClipSpec spec;
    spec.durationSec = 2.0;
    fs::copy_file(makeClip(spec), video);
    std::ofstream(text) << "not a picture";
    files.photo = toQString(photo);
    files.video = toQString(video);
    files.text = toQString(text);
    return files;
}

inline std::string firstUserLibrary(const PanelUnderTest& panel)
{
    for (const auto& folder : panel->store().folders()) {
        if (!folder.builtin)
            return folder.folderId;
    }
    return {};
}

// Imports the photo and the video into the first user library and waits for the results.
inline ImportedFiles importFixtures(PanelUnderTest& panel)
{
    ImportedFiles files = stageFixtures();
    files.library = firstUserLibrary(panel);
    panel->importToFolder(QString::fromStdString(files.library), { files.photo, files.video });
    EXPECT_TRUE(spinUntil([&] { return panel->pendingImportCount() == 0; }));
    return files;
}

inline const media::MediaAsset* findByName(const PanelUnderTest& panel, const std::string& name)
{
    for (const auto& folder : panel->store().folders()) {
        for (const auto& a : folder.assets) {
            if (a.displayName == name)
                return &a;
        }
    }
    return nullptr;
}

} // namespace kx::test
