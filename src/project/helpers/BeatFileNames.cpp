#include "project/helpers/BeatFileNames.h"

#include "utils/Paths.h"

#include <QByteArray>
#include <QCryptographicHash>

namespace kx {

bool isInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    if (folder.empty())
        return false;
    const std::filesystem::path relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && *relative.begin() != "..";
}

std::filesystem::path beatFilePathFor(const std::filesystem::path& projectFolder, std::string_view audioPathUtf8)
{
    if (projectFolder.empty() || audioPathUtf8.empty())
        return {};
    std::filesystem::path audio = utf8ToPath(audioPathUtf8);
    if (isInsideFolder(audio, projectFolder)) {
        audio += ".kxbeat2";
        return audio;
    }
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray(audioPathUtf8.data(), static_cast<qsizetype>(audioPathUtf8.size())), QCryptographicHash::Md5)
                                  .toHex();
    return projectFolder / "Music" / "Beats" / (digest.toStdString() + ".kxbeat2");
}

std::filesystem::path legacyBeatFilePath(const std::filesystem::path& path)
{
    std::filesystem::path out = path;
    out.replace_extension(".kxbeat");
    return out;
}

} // namespace kx
