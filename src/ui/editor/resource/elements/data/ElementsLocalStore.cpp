#include "ui/editor/resource/elements/data/ElementsLocalStore.h"

#include "utils/Paths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QUuid>

#include <spdlog/spdlog.h>

#include <algorithm>

namespace fs = std::filesystem;

namespace kx::elements {

ElementsLocalStore::ElementsLocalStore(fs::path rootDir, fs::path filesDir)
    : m_rootDir(std::move(rootDir))
    , m_filesDir(std::move(filesDir))
{
}

QStringList ElementsLocalStore::supportedSuffixes()
{
    return { QStringLiteral("svg"), QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
        QStringLiteral("gif"), QStringLiteral("webp") };
}

std::optional<ElementsMaterial> ElementsLocalStore::buildPendingImport(const fs::path& filesDir, const fs::path& source)
{
    std::error_code ec;
    if (source.empty() || !fs::is_regular_file(source, ec)) {
        spdlog::error("ElementsLocalStore: import source is not a readable file: {}", pathToUtf8(source));
        return std::nullopt;
    }
    QString extension = toQString(source.extension());
    if (extension.startsWith(QLatin1Char('.')))
        extension.remove(0, 1);
    const QString suffix = extension.toLower();
    if (suffix.isEmpty() || !supportedSuffixes().contains(suffix)) {
        spdlog::error("ElementsLocalStore: unsupported element suffix '{}'", extension.toStdString());
        return std::nullopt;
    }

    ElementsMaterial m;
    m.unique_id = QStringLiteral("local-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m.name = toQString(source.stem());
    m.type = QStringLiteral("element");
    m.suffix = suffix;
    m.imported = true;

    const fs::path target = filesDir / toFsPath(m.unique_id + QLatin1Char('.') + suffix);
    fs::create_directories(filesDir, ec);
    ec.clear();
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        spdlog::error(
            "ElementsLocalStore: failed to copy {} -> {}: {}", pathToUtf8(source), pathToUtf8(target), ec.message());
        return std::nullopt;
    }
    // On the worker that copied it, so "local.json" never names a copy whose data is not durable.
    if (!media::flushFileData(target))
        spdlog::warn("ElementsLocalStore: could not flush {} to disk", pathToUtf8(target));
    m.local_path = toQString(target);
    m.thumbnail = m.local_path;
    spdlog::info("ElementsLocalStore: imported element {} from {}", m.unique_id.toStdString(), pathToUtf8(source));
    return m;
}

void ElementsLocalStore::load()
{
    m_items.clear();
    QFile file(toQString(filePath()));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject()) {
        spdlog::warn("ElementsLocalStore: local.json is not an object, starting empty");
        return;
    }
    for (const QJsonValue& v : doc.object().value(QLatin1String("items")).toArray()) {
        if (!v.isObject()) {
            spdlog::warn("ElementsLocalStore: skipping a non-object row in local.json");
            continue;
        }
        auto m = elementsMaterialFromStoreJson(v.toObject());
        if (!m || m->local_path.isEmpty()) {
            spdlog::warn("ElementsLocalStore: skipping an unparseable row in local.json");
            continue;
        }
        std::error_code ec;
        if (!fs::exists(toFsPath(m->local_path), ec)) {
            spdlog::warn("ElementsLocalStore: dropping {} -- file is gone", m->unique_id.toStdString());
            continue;
        }
        m->imported = true;
        m_items.push_back(std::move(*m));
    }
}

void ElementsLocalStore::save() const
{
    QJsonArray items;
    for (const ElementsMaterial& m : m_items)
        items.append(elementsMaterialToJson(m));
    std::error_code ec;
    fs::create_directories(m_rootDir, ec);
    QSaveFile file(toQString(filePath()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        spdlog::error("ElementsLocalStore: cannot open local.json for writing");
        return;
    }
    file.write(QJsonDocument(QJsonObject { { QStringLiteral("items"), items } }).toJson(QJsonDocument::Compact));
    if (!file.commit())
        spdlog::error("ElementsLocalStore: failed to commit local.json");
}

std::optional<ElementsMaterial> ElementsLocalStore::importFile(const fs::path& source)
{
    auto m = buildPendingImport(m_filesDir, source);
    if (!m)
        return std::nullopt;
    m_items.insert(m_items.begin(), *m);
    save();
    return m;
}

void ElementsLocalStore::prepend(ElementsMaterial material)
{
    m_items.insert(m_items.begin(), std::move(material));
    save();
}

bool ElementsLocalStore::removeItem(const QString& id)
{
    const auto it
        = std::find_if(m_items.begin(), m_items.end(), [&](const ElementsMaterial& m) { return m.unique_id == id; });
    if (it == m_items.end())
        return false;
    const QString path = it->local_path;
    m_items.erase(it);
    // A file another item still lists (a cutout prepended with an existing copy) stays on disk.
    const bool stillListed
        = std::any_of(m_items.begin(), m_items.end(), [&](const ElementsMaterial& m) { return m.local_path == path; });
    if (!path.isEmpty() && !stillListed)
        m_deleter.deleteLater(toFsPath(path));
    save();
    return true;
}

} // namespace kx::elements
