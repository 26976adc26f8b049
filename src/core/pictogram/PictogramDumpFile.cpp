#include "core/pictogram/PictogramDumpFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <bit>

namespace kx {
namespace {

// Files are little-endian whatever the host; swap on the rare big-endian one.
void toFileOrder(std::vector<float>& values)
{
    if constexpr (std::endian::native == std::endian::big) {
        for (float& v : values) {
            std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
            bits = ((bits & 0xFF) << 24) | ((bits & 0xFF00) << 8) | ((bits >> 8) & 0xFF00) | (bits >> 24);
            v = std::bit_cast<float>(bits);
        }
    }
}

} // namespace

std::optional<std::vector<float>> readFloatDump(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        SPDLOG_WARN(
            "PictogramCache: failed to open '{}' for read: {}", path.toStdString(), file.errorString().toStdString());
        return std::nullopt;
    }
    const qint64 size = file.size();
    if (size <= 0 || size % 4 != 0) {
        SPDLOG_WARN("PictogramCache: malformed dump '{}' size={}", path.toStdString(), size);
        return std::nullopt;
    }
    std::vector<float> values(static_cast<std::size_t>(size / 4));
    const qint64 got = file.read(reinterpret_cast<char*>(values.data()), size);
    if (got != size) {
        SPDLOG_WARN(
            "PictogramCache: short read at '{}' (got {} of {})", path.toStdString(), std::max<qint64>(got, 0), size);
        return std::nullopt;
    }
    toFileOrder(values);
    return values;
}

bool writeFloatDump(const QString& path, const std::vector<float>& values)
{
    if (path.isEmpty()) {
        return false;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString tmpPath = path + QStringLiteral(".tmp");
    QFile tmp(tmpPath);
    if (!tmp.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        SPDLOG_WARN("PictogramCache: failed to open '{}' for write: {}", tmpPath.toStdString(),
            tmp.errorString().toStdString());
        return false;
    }
    std::vector<float> ordered(values);
    toFileOrder(ordered);
    const qint64 expected = static_cast<qint64>(ordered.size()) * 4;
    const qint64 written = tmp.write(reinterpret_cast<const char*>(ordered.data()), expected);
    const bool flushed = tmp.flush();
    tmp.close();
    if (written != expected || !flushed) {
        SPDLOG_WARN("PictogramCache: short write at '{}' (wrote {} of {})", tmpPath.toStdString(),
            std::max<qint64>(written, 0), expected);
        QFile::remove(tmpPath);
        return false;
    }
    QFile::remove(path);
    if (!QFile::rename(tmpPath, path)) {
        SPDLOG_WARN("PictogramCache: rename '{}' -> '{}' failed", tmpPath.toStdString(), path.toStdString());
        QFile::remove(tmpPath);
        return false;
    }
    return true;
}

} // namespace kx
