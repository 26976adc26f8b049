#pragma once
// The application settings as a value, and their form in "app-settings.json".
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QStringList>

namespace kx {

struct AppSettingsData {
    // "#RRGGBB", upper case, newest first, no repeats.
    QStringList customColors;
    // Kept as read and written back unchanged: nothing in this version edits it.
    QJsonValue backgroundImages = QJsonArray();
    QSet<QString> copyrightTipsDismissed;
    bool cutoutSaveToLibrary = false;
    bool projectPathNotFoundDismissed = false;

    bool operator==(const AppSettingsData&) const = default;
};

// True for "#" followed by exactly six hexadecimal digits.
bool isCustomColorText(const QString& text);

// Reads the known keys over the defaults: colours are upper-cased and kept only when valid and
// new (first occurrence wins); dismissed identifiers skip empty and non-string entries.
AppSettingsData appSettingsFromJson(const QJsonObject& object);

// The whole file object: "version" 1 and every key ("copyrightTipsDismissed" sorted).
QJsonObject appSettingsToJson(const AppSettingsData& data);

} // namespace kx
