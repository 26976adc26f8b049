#include "utils/i18n/LanguageCodes.h"

#include <QRegularExpression>

#include <optional>

namespace kx {

namespace {

std::optional<QString> chineseCodeFor(const QStringList& parts)
{
    if (parts.isEmpty() || parts.front().compare(QLatin1String("zh"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    for (int i = 1; i < parts.size(); ++i) {
        if (parts[i].compare(QLatin1String("Hans"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("zh_CN");
        if (parts[i].compare(QLatin1String("Hant"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("zh_TW");
    }
    for (int i = 1; i < parts.size(); ++i) {
        const QString& region = parts[i];
        if (region.compare(QLatin1String("CN"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("zh_CN");
        if (region.compare(QLatin1String("TW"), Qt::CaseInsensitive) == 0
            || region.compare(QLatin1String("HK"), Qt::CaseInsensitive) == 0
            || region.compare(QLatin1String("MO"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("zh_TW");
    }
    return std::nullopt;
}

std::optional<QString> packCodeFor(const QStringList& parts)
{
    const QString joined = parts.join(QLatin1Char('_'));
    for (const SupportedLanguage& language : kSupportedLanguages) {
        const QString code = QString::fromUtf8(language.code);
        if (joined.compare(code, Qt::CaseInsensitive) == 0)
            return code;
    }
    return chineseCodeFor(parts);
}

} // namespace

bool isSupportedLanguageCode(const QString& code)
{
    for (const SupportedLanguage& language : kSupportedLanguages) {
        if (code == QLatin1String(language.code))
            return true;
    }
    return false;
}

QString canonicalLanguageCode(const QString& tag)
{
    const QString trimmed = tag.trimmed();
    static const QRegularExpression separators(QStringLiteral("[-_]"));
    const QStringList parts = trimmed.split(separators);

    QList<QStringList> candidates;
    candidates.append(parts);
    if (parts.size() == 3)
        candidates.append(QStringList { parts[0], parts[2] });
    if (parts.size() > 1)
        candidates.append(QStringList { parts[0] });

    for (const QStringList& candidate : candidates) {
        if (auto code = packCodeFor(candidate))
            return *code;
    }
    QString fallback = trimmed;
    fallback.replace(QLatin1Char('-'), QLatin1Char('_'));
    return fallback;
}

QStringList languageFallbackChainFor(const QString& code)
{
    QStringList chain;
    QString current = code;
    while (!current.isEmpty()) {
        if (!chain.contains(current))
            chain.append(current);
        const qsizetype cut = std::max(current.lastIndexOf(QLatin1Char('_')), current.lastIndexOf(QLatin1Char('-')));
        if (cut <= 0)
            break;
        current.truncate(cut);
    }
    if (!chain.contains(QLatin1String("en")))
        chain.append(QStringLiteral("en"));
    return chain;
}

QString fontFamilyForLanguageCode(const QString& code)
{
    if (code == QLatin1String("zh_CN") || code == QLatin1String("zh"))
        return QStringLiteral("NotoSansSCSubsetUI");
    if (code == QLatin1String("zh_TW"))
        return QStringLiteral("NotoSansTCSubsetUI");
    if (code == QLatin1String("ja"))
        return QStringLiteral("NotoSansJPSubsetUI");
    if (code == QLatin1String("ko"))
        return QStringLiteral("NotoSansKRSubsetUI");
    if (code == QLatin1String("th"))
        return QStringLiteral("NotoSansThaiUI");
    if (code == QLatin1String("hi"))
        return QStringLiteral("NotoSansDevanagariUI");
    return QStringLiteral("NotoSansUI");
}

} // namespace kx
