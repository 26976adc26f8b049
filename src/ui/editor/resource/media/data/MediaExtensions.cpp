#include "ui/editor/resource/media/data/MediaExtensions.h"

#include "core/thumbnails/MediaPathRules.h"
#include "ui/editor/resource/audio/data/AudioLibraryTypes.h"
#include "utils/Paths.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace kx::media {

namespace {

QString extensionText(std::string_view extension)
{
    return QString::fromUtf8(extension.data(), static_cast<qsizetype>(extension.size()));
}

bool existsOrUnknown(const fs::path& p)
{
    std::error_code ec;
    const bool exists = fs::exists(p, ec);
    return exists && !ec;
}

fs::path numberedCandidate(const fs::path& directory, const fs::path& fileName, int n)
{
    fs::path name = fileName.stem();
    name += " (" + std::to_string(n) + ")";
    name += fileName.extension();
    return directory / name;
}

} // namespace

bool isMediaExtension(std::string_view extension)
{
    // Exact comparison: callers lower-case first (the shared rules themselves ignore case).
    if (extension.empty()
        || std::any_of(extension.begin(), extension.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
        return false;
    const QString ext = extensionText(extension);
    return isImagePath(ext) || isVideoPath(ext);
}

MediaType mediaTypeForExtension(std::string_view extension)
{
    return isMediaExtension(extension) && isImagePath(extensionText(extension)) ? MediaType::Photo : MediaType::Video;
}

bool isAudioOnlyExtension(std::string_view extension)
{
    return audio::isAudioSourceExtension(extension) && !isMediaExtension(extension);
}

std::string lowerAsciiExtension(const fs::path& path)
{
    std::string ext = pathToUtf8(path.extension());
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return ext;
}

fs::path uniqueDestinationPath(const fs::path& directory, const fs::path& fileName)
{
    fs::path candidate = directory / fileName;
    for (int n = 1; existsOrUnknown(candidate); ++n)
        candidate = numberedCandidate(directory, fileName, n);
    return candidate;
}

std::optional<fs::path> reserveDestinationPath(
    const fs::path& directory, const fs::path& fileName, std::string& errorText)
{
    // Another import may take a free name between the look-up and the create: then look again.
    constexpr int kAttempts = 1000;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const fs::path candidate = uniqueDestinationPath(directory, fileName);
        QFile file(toQString(candidate));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return candidate;
        if (!existsOrUnknown(candidate)) {
            errorText = file.errorString().toStdString();
            return std::nullopt;
        }
    }
    errorText = "no free file name";
    return std::nullopt;
}

std::string validUtf8(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

} // namespace kx::media
