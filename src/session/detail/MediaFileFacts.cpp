#include "session/detail/MediaFileFacts.h"

#include "core/media/MediaSourceReader.h"
#include "utils/Paths.h"
#include "utils/files/FileTimes.h"

#include <QDateTime>

#include <spdlog/spdlog.h>

namespace kx::session_detail {

std::int64_t fileCreationDateMs(const std::string& utf8Path)
{
    const char* source = "container-metadata";
    std::int64_t ms = probeMediaCreationTimeMs(utf8Path);
    if (ms <= 0) {
        ms = fileModifiedTimeMs(utf8ToPath(utf8Path));
        source = ms > 0 ? "file-mtime" : "unavailable";
    }
    const std::string date = ms > 0
        ? QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs).toStdString()
        : std::string("-");
    spdlog::info("[{}] source={} ms={} date='{}' path='{}'", "fileCreationDateMs", source, ms, date, utf8Path);
    return ms;
}

bool isGifPath(const QString& path)
{
    return path.toLower().endsWith(QStringLiteral(".gif"));
}

} // namespace kx::session_detail
