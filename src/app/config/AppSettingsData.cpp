#include "app/config/AppSettingsData.h"

#include <QVariant>

#include <algorithm>

namespace kx {

bool isCustomColorText(const QString& text)
{
    if (text.size() != 7 || text.at(0) != QLatin1Char('#'))
        return false;
    for (qsizetype i = 1; i < 7; ++i) {
        const char16_t c = text.at(i).unicode();
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!hex)
            return false;
    }
    return true;
}

AppSettingsData appSettingsFromJson(const QJsonObject& object)
{
    AppSettingsData data;
    for (const QJsonValue& value : object.value(QStringLiteral("customColors")).toArray()) {
        const QString color = value.toVariant().toString().toUpper();
        if (isCustomColorText(color) && !data.customColors.contains(color))
            data.customColors.append(color);
    }
    if (object.contains(QStringLiteral("backgroundImages")))
        data.backgroundImages = object.value(QStringLiteral("backgroundImages"));
    for (const QJsonValue& value : object.value(QStringLiteral("copyrightTipsDismissed")).toArray()) {
        if (value.isString() && !value.toString().isEmpty())
            data.copyrightTipsDismissed.insert(value.toString());
    }
    data.cutoutSaveToLibrary = object.value(QStringLiteral("cutoutSaveToLibrary")).toBool(false);
    data.projectPathNotFoundDismissed = object.value(QStringLiteral("projectPathNotFoundDismissed")).toBool(false);
    return data;
}

QJsonObject appSettingsToJson(const AppSettingsData& data)
{
    QStringList dismissed(data.copyrightTipsDismissed.begin(), data.copyrightTipsDismissed.end());
    std::sort(dismissed.begin(), dismissed.end());
    QJsonObject object;
    object.insert(QStringLiteral("version"), 1);
    object.insert(QStringLiteral("customColors"), QJsonArray::fromStringList(data.customColors));
    object.insert(QStringLiteral("backgroundImages"), data.backgroundImages);
    object.insert(QStringLiteral("copyrightTipsDismissed"), QJsonArray::fromStringList(dismissed));
    object.insert(QStringLiteral("cutoutSaveToLibrary"), data.cutoutSaveToLibrary);
    object.insert(QStringLiteral("projectPathNotFoundDismissed"), data.projectPathNotFoundDismissed);
    return object;
}

} // namespace kx
