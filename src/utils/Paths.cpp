#include "utils/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace kx {

std::filesystem::path appDataDirectory()
{
    const QString location = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (!location.isEmpty())
        return toFsPath(location);
    // temp_directory_path() throws filesystem_error when no temporary folder can be found.
    return std::filesystem::temp_directory_path() / "KX";
}

namespace {

std::string computeBaseDirPrefix()
{
    std::string prefix;
    try {
        prefix = pathToUtf8(appDataDirectory());
    } catch (const std::exception&) {
        return {};
    }
    for (char& c : prefix) {
        if (c == '\\')
            c = '/';
    }
    if (!prefix.empty() && prefix.back() != '/')
        prefix.push_back('/');
    return prefix;
}

} // namespace

std::string stripBaseDirPrefix(std::string_view utf8Path)
{
    static const std::string prefix = computeBaseDirPrefix();
    if (!prefix.empty() && utf8Path.size() > prefix.size() && utf8Path.substr(0, prefix.size()) == prefix)
        return std::string(utf8Path.substr(prefix.size()));
    return std::string(utf8Path);
}

QString toQString(const std::filesystem::path& path)
{
#ifdef _WIN32
    return QString::fromStdWString(path.native());
#else
    // Linux paths are byte strings; decodeName keeps undecodable bytes round-trippable.
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

std::filesystem::path toFsPath(const QString& path)
{
#ifdef _WIN32
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

std::string pathToUtf8(const std::filesystem::path& path)
{
#ifdef _WIN32
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
#else
    return path.native();
#endif
}

std::filesystem::path utf8ToPath(std::string_view utf8)
{
#ifdef _WIN32
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
#else
    return std::filesystem::path(std::string(utf8));
#endif
}

QString resolveBuiltinAssetPathFrom(const QString& appDir, const QString& name)
{
    if (appDir.isEmpty())
        return {};
    QDir dir(appDir);
    const QString direct = dir.absoluteFilePath(QStringLiteral("builtinassets/") + name);
    if (QFileInfo::exists(direct))
        return direct;
    for (int level = 0; level < 4; ++level) {
        const QString candidate = dir.absoluteFilePath(QStringLiteral("resources/builtinassets/") + name);
        if (QFileInfo::exists(candidate))
            return candidate;
        if (!dir.cdUp())
            return {};
    }
    return {};
}

QString resolveBuiltinAssetPath(const QString& name)
{
    if (!QCoreApplication::instance())
        return {};
    return resolveBuiltinAssetPathFrom(QCoreApplication::applicationDirPath(), name);
}

namespace media {

QString builtinAssetPath(const QString& folder, const QString& file)
{
    if (file.isEmpty())
        return {};
    return resolveBuiltinAssetPath(folder.isEmpty() ? file : folder + QLatin1Char('/') + file);
}

} // namespace media

} // namespace kx
