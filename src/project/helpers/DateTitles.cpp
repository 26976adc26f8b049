#include "project/helpers/DateTitles.h"

namespace kx {

namespace {

QString twoDigits(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// Hours of the 12-hour clock: midnight and noon read 12.
int hour12(int hour24)
{
    const int h = hour24 % 12;
    return h == 0 ? 12 : h;
}

} // namespace

QString formatTitleDateTime(std::int32_t kind, const QDateTime& dateTime, const QLocale& locale)
{
    if (!dateTime.isValid())
        return {};
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    const QString nl = QStringLiteral("\n");
    switch (kind) {
    case 1:
        return QString::number(date.day()) + nl + locale.toUpper(locale.monthName(date.month(), QLocale::LongFormat));
    case 2:
        return locale.monthName(date.month(), QLocale::LongFormat) + nl + QString::number(date.day());
    case 3:
        return twoDigits(hour12(time.hour())) + nl + twoDigits(time.minute()) + nl
            + locale.toUpper(locale.monthName(date.month(), QLocale::ShortFormat)) + QStringLiteral(" ")
            + twoDigits(date.day());
    case 4:
        return twoDigits(hour12(time.hour())) + QStringLiteral(":") + twoDigits(time.minute()) + nl
            + (time.hour() < 12 ? locale.amText() : locale.pmText());
    default:
        return {};
    }
}

std::string formatDateTitleText(std::int32_t titleType, const QDateTime& dateTime, const QLocale& locale)
{
    return formatTitleDateTime(titleType, dateTime, locale).toStdString();
}

QLocale preferredUiLocale()
{
    const QStringList languages = QLocale::system().uiLanguages();
    if (languages.isEmpty())
        return QLocale::system();
    return QLocale(languages.front());
}

} // namespace kx
