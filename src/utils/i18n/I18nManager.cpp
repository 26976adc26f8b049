#include "utils/i18n/I18nManager.h"

#include "utils/i18n/LanguageCodes.h"

#include <QCoreApplication>
#include <QLocale>
#include <QVariantMap>

#include <spdlog/spdlog.h>

#include <mutex>

namespace kx {

I18nManager& I18nManager::instance()
{
    static I18nManager manager;
    return manager;
}

I18nManager::I18nManager(QObject* parent)
    : QObject(parent)
    , m_languageChain(languageFallbackChainFor(m_language))
{
}

void I18nManager::initialize(const QString& languageOverride, const QString& packDirectory)
{
    initialize(languageOverride, packDirectory, QLocale::system().uiLanguages());
}

bool I18nManager::tryLoad(const QString& code, const QStringList& searchDirs, LanguageTable& into) const
{
    if (auto table = loadLanguagePack(code, searchDirs)) {
        into = std::move(*table);
        return true;
    }
    SPDLOG_WARN("I18nManager: no usable language pack for '{}'", code.toStdString());
    return false;
}

void I18nManager::initialize(
    const QString& languageOverride, const QString& packDirectory, const QStringList& systemLanguages)
{
    const QString appDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    initializeFromDirs(languageOverride, languagePackSearchDirs(appDir, packDirectory), systemLanguages);
}

void I18nManager::initializeFromDirs(
    const QString& languageOverride, const QStringList& searchDirs, const QStringList& systemLanguages)
{
    QString chosen = QStringLiteral("en");
    LanguageTable primary;
    bool decided = false;

    if (!languageOverride.isEmpty()) {
        if (isSupportedLocale(languageOverride)) {
            decided = true;
            if (languageOverride != QLatin1String("en") && tryLoad(languageOverride, searchDirs, primary))
                chosen = languageOverride;
        } else {
            SPDLOG_WARN("Ignoring unsupported UI language override '{}'; following system locale",
                languageOverride.toStdString());
        }
    }
    if (!decided) {
        for (const QString& systemLanguage : systemLanguages) {
            const QString candidate = canonicalLanguageCode(systemLanguage);
            if (!isSupportedLocale(candidate))
                continue;
            if (candidate == QLatin1String("en"))
                break;
            if (tryLoad(candidate, searchDirs, primary)) {
                chosen = candidate;
                break;
            }
        }
    }

    LanguageTable english;
    if (!tryLoad(QStringLiteral("en"), searchDirs, english))
        SPDLOG_ERROR("I18nManager: the English language pack is missing; texts will show their keys");

    std::unique_lock lock(m_mutex);
    m_language = chosen;
    m_languageChain = languageFallbackChainFor(chosen);
    if (chosen == QLatin1String("en")) {
        m_primary = std::move(english);
        m_fallback.clear();
    } else {
        m_primary = std::move(primary);
        m_fallback = std::move(english);
    }
    lock.unlock();
    SPDLOG_INFO("I18nManager: UI language '{}'", chosen.toStdString());
}

QString I18nManager::language() const
{
    std::shared_lock lock(m_mutex);
    return m_language;
}

QString I18nManager::tr(const QString& key, const QString& fallback) const
{
    std::shared_lock lock(m_mutex);
    auto it = m_primary.constFind(key);
    if (it != m_primary.constEnd())
        return *it;
    it = m_fallback.constFind(key);
    if (it != m_fallback.constEnd())
        return *it;
    SPDLOG_WARN("i18n key not found: '{}' (lang={})", key.toStdString(), m_language.toStdString());
    return fallback.isEmpty() ? key : fallback;
}

QString I18nManager::trLinkify(const QString& key, const QString& linkKey, const QString& url) const
{
    const QString message = tr(key);
    const QString linkText = tr(linkKey);
    const qsizetype at = linkText.isEmpty() ? -1 : message.indexOf(linkText, 0, Qt::CaseInsensitive);
    if (at < 0)
        return message.toHtmlEscaped();
    // The link text keeps the letter case the message has.
    const QString occurrence = message.mid(at, linkText.size());
    return message.left(at).toHtmlEscaped() + QStringLiteral("<a href=\"") + url + QStringLiteral("\">")
        + occurrence.toHtmlEscaped() + QStringLiteral("</a>") + message.mid(at + linkText.size()).toHtmlEscaped();
}

QString I18nManager::fontFamilyForLanguage(const QString& code) const
{
    return fontFamilyForLanguageCode(code);
}

QVariantList I18nManager::supportedLanguages() const
{
    QVariantList list;
    for (const SupportedLanguage& language : kSupportedLanguages) {
        QVariantMap entry;
        entry.insert(QStringLiteral("code"), QString::fromUtf8(language.code));
        entry.insert(QStringLiteral("nativeName"), QString::fromUtf8(language.nativeName));
        list.append(entry);
    }
    return list;
}

bool I18nManager::isSupportedLocale(const QString& code)
{
    return isSupportedLanguageCode(code);
}

QStringList I18nManager::languageFallbackChain(const QString& code) const
{
    if (!code.isEmpty())
        return languageFallbackChainFor(code);
    std::shared_lock lock(m_mutex);
    return m_languageChain;
}

} // namespace kx
