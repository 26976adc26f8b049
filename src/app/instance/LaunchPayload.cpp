#include "app/instance/LaunchPayload.h"

#include <QCoreApplication>

#include <spdlog/spdlog.h>

namespace kx {

namespace {

bool isProjectPath(const QString& argument)
{
    const QString lower = argument.toLower();
    return lower.endsWith(QStringLiteral(".kx")) || lower.endsWith(QStringLiteral(".kxs"));
}

} // namespace

bool isKxLink(const QString& payload)
{
    return payload.left(5).compare(QStringLiteral("kx://"), Qt::CaseInsensitive) == 0;
}

std::int32_t relaunchWaitPid(const QStringList& arguments)
{
    static const QString prefix = QStringLiteral("--relaunch-wait-pid=");
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (!a.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        std::int64_t value = 0;
        for (const QChar c : a.mid(prefix.size())) {
            if (!c.isDigit() || c.unicode() > 127)
                break;
            value = value * 10 + (c.unicode() - '0');
            if (value > INT32_MAX) {
                value = 0;
                break;
            }
        }
        if (value != 0)
            return static_cast<std::int32_t>(value);
    }
    return 0;
}

QString launchPayloadFromArguments(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a.startsWith(QLatin1Char('-')))
            continue;
        if (isKxLink(a) || isProjectPath(a))
            return a;
    }
    return {};
}

QString launchPayloadFromCommandLine()
{
    const QStringList args = QCoreApplication::arguments();
    SPDLOG_INFO("launchPayloadFromCommandLine: raw={}", args.join(QLatin1Char(' ')).toStdString());
    return launchPayloadFromArguments(args);
}

bool isAcceptablePayload(const QString& payload)
{
    if (payload.isEmpty() || payload.toUtf8().size() > kMaxPayloadBytes)
        return false;
    for (const QChar c : payload) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return false;
    }
    if (payload.startsWith(QLatin1Char('-')))
        return false;
    return isKxLink(payload) || isProjectPath(payload);
}

} // namespace kx
