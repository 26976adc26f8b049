#include "service/TextTemplateClient.h"

#include "utils/Paths.h"

#include <QMetaObject>
#include <QStandardPaths>

#include <spdlog/spdlog.h>

namespace fs = std::filesystem;

namespace kx {

namespace {

fs::path locationRoot(QStandardPaths::StandardLocation location)
{
    const QString base = QStandardPaths::writableLocation(location);
    if (base.isEmpty())
        return {};
    const fs::path root = toFsPath(base + QStringLiteral("/kx/library/text"));
    std::error_code ec;
    fs::create_directories(root, ec);
    return root;
}

} // namespace

TextTemplateClient::TextTemplateClient(QObject* parent)
    : QObject(parent)
{
}

TextTemplateClient::~TextTemplateClient() = default;

fs::path TextTemplateClient::cacheRoot() const
{
    return locationRoot(QStandardPaths::CacheLocation);
}

fs::path TextTemplateClient::downloadRoot() const
{
    return locationRoot(QStandardPaths::AppLocalDataLocation);
}

void TextTemplateClient::fetchLibrary(QObject* context, std::vector<std::string>, LibraryCallback done)
{
    if (!context || !done)
        return;
    QMetaObject::invokeMethod(context, [done = std::move(done)] { done(std::nullopt); }, Qt::QueuedConnection);
}

void TextTemplateClient::fetchThumbnails(std::vector<std::pair<std::string, std::string>>, const fs::path&)
{
}

void TextTemplateClient::install(const texttpl::Material& material, bool)
{
    if (material.md5.empty())
        return;
    const QString md5 = QString::fromStdString(material.md5);
    QMetaObject::invokeMethod(this, [this, md5] { emit installFinished(md5, false); }, Qt::QueuedConnection);
}

void TextTemplateClient::prefetch(const std::vector<texttpl::Material>& materials)
{
    spdlog::debug("TextTemplateClient: offline, {} background downloads not queued", materials.size());
}

void TextTemplateClient::cancelBackgroundDownloads()
{
}

} // namespace kx
