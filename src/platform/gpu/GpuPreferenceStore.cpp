#include "platform/gpu/GpuPreferenceStore.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QString>

#include <cerrno>
#include <system_error>

namespace kx::platform::gpu {

namespace {

QString qPath(const std::filesystem::path& p)
{
    return QString::fromStdString(p.string());
}

// A missing file is an empty store; an unreadable or damaged one is reported as an error.
bool load(const std::filesystem::path& file, QJsonObject& out, int& error)
{
    QFile f(qPath(file));
    if (!f.exists()) {
        out = {};
        return true;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        error = EACCES;
        return false;
    }
    QJsonParseError parseError {};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        error = EINVAL;
        return false;
    }
    out = doc.object();
    return true;
}

int save(const std::filesystem::path& file, const QJsonObject& obj)
{
    std::error_code ec;
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), ec);
        if (ec) {
            return ec.value();
        }
    }
    QSaveFile f(qPath(file));
    if (!f.open(QIODevice::WriteOnly)) {
        return EACCES;
    }
    const QByteArray bytes = QJsonDocument(obj).toJson(QJsonDocument::Indented);
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return EIO;
    }
    return f.commit() ? 0 : EIO;
}

} // namespace

FileGpuPreferenceStore::FileGpuPreferenceStore(std::filesystem::path file)
    : file_(std::move(file))
{
}

std::optional<std::string> FileGpuPreferenceStore::read(const std::string& programPath) const
{
    QJsonObject obj;
    int error = 0;
    if (!load(file_, obj, error)) {
        return std::nullopt;
    }
    const QJsonValue v = obj.value(QString::fromStdString(programPath));
    if (!v.isString()) {
        return std::nullopt;
    }
    return v.toString().toStdString();
}

int FileGpuPreferenceStore::write(const std::string& programPath, const std::string& value)
{
    QJsonObject obj;
    int error = 0;
    if (!load(file_, obj, error)) {
        return error;
    }
    obj.insert(QString::fromStdString(programPath), QString::fromStdString(value));
    return save(file_, obj);
}

int FileGpuPreferenceStore::remove(const std::string& programPath)
{
    QJsonObject obj;
    int error = 0;
    if (!load(file_, obj, error)) {
        return error;
    }
    const QString key = QString::fromStdString(programPath);
    if (!obj.contains(key)) {
        return 0;
    }
    obj.remove(key);
    return save(file_, obj);
}

} // namespace kx::platform::gpu
