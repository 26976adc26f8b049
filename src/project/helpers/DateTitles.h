#pragma once

// Texts of the date and time title styles (title types 1 to 4).

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <string>

namespace kx {

// The text a date or time title of `kind` shows for `dateTime`, with the locale's month and
// day-period names:
//   1  day of month, line break, full month name in capitals     ("7\nMARCH")
//   2  full month name, line break, day of month                 ("March\n7")
//   3  12-hour hours, line break, minutes, line break, short month name in capitals,
//      a space and the two-digit day                             ("09\n05\nMAR 07")
//   4  12-hour "hh:mm", line break, the day period               ("09:05\nPM")
// Any other kind, or an invalid date-time, gives an empty text.
QString formatTitleDateTime(std::int32_t kind, const QDateTime& dateTime, const QLocale& locale);

// Same text as UTF-8, under the name the item readers use.
std::string formatDateTitleText(std::int32_t titleType, const QDateTime& dateTime, const QLocale& locale);

// The locale of the system's first preferred user-interface language, or the system locale
// when the system lists none.
QLocale preferredUiLocale();

} // namespace kx
