#pragma once

#include "utils/i18n/LanguagePack.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <shared_mutex>

namespace kx {

// Q_OBJECT normally declares a static tr(const char*, ...) for Qt's own translation system. This
// class's tr(key, fallback) looks texts up in our language packs instead, and a call with string
// literals must reach it, so the Qt one is left out of this class.
#pragma push_macro("QT_TR_FUNCTIONS")
#undef QT_TR_FUNCTIONS
#define QT_TR_FUNCTIONS

// The process-wide translation manager, reached from QML as the root-context property "i18n".
// The interface language is chosen once at start-up (initialize) and stays fixed for the run, so
// `language` is constant and there is no change signal. Look-ups may come from any thread.
class I18nManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString language READ language CONSTANT)

public:
    // Created on first use, with the language "en" and no pack loaded.
    static I18nManager& instance();

    explicit I18nManager(QObject* parent = nullptr);

    // Chooses the interface language and loads its pack (and the English pack beside it):
    //  - a supported `languageOverride` (the saved preference) is used; if its pack does not load
    //    the interface runs in English;
    //  - an unsupported one is logged and ignored; an empty one follows the system: each of the
    //    system's UI languages is mapped to a pack code and tried in order; an English candidate,
    //    or the first whose pack loads, decides; English when none does.
    // `packDirectory`, when not empty, is searched for packs before the program's own folders.
    void initialize(const QString& languageOverride, const QString& packDirectory = QString());

    // The same with the system's UI languages given explicitly (tests; the start-up code passes
    // QLocale::system().uiLanguages() through the two-argument form).
    void initialize(const QString& languageOverride, const QString& packDirectory, const QStringList& systemLanguages);

    // The same with the exact list of folders to search for packs (see languagePackSearchDirs).
    void initializeFromDirs(
        const QString& languageOverride, const QStringList& searchDirs, const QStringList& systemLanguages);

    QString language() const;

    // The key's text in the current pack, else in the English pack; when neither has it, logs
    // "i18n key not found" and returns `fallback` when it is not empty, else the key.
    Q_INVOKABLE QString tr(const QString& key, const QString& fallback = QString()) const;

    // Rich text with one link: the translated message, HTML-escaped, with the first
    // case-insensitive occurrence of the translated link text wrapped in <a href="url">.
    Q_INVOKABLE QString trLinkify(const QString& key, const QString& linkKey, const QString& url) const;

    Q_INVOKABLE QString fontFamilyForLanguage(const QString& code) const;

    // A new list of {code, nativeName} maps on every call, in display order.
    Q_INVOKABLE QVariantList supportedLanguages() const;

    static bool isSupportedLocale(const QString& code);

    // `code`, its shorter forms, then "en". An empty code gives the chain of the current language.
    QStringList languageFallbackChain(const QString& code = QString()) const;

private:
    bool tryLoad(const QString& code, const QStringList& searchDirs, LanguageTable& into) const;

    mutable std::shared_mutex m_mutex;
    QString m_language = QStringLiteral("en");
    QStringList m_languageChain;
    LanguageTable m_primary;
    LanguageTable m_fallback;
};

#pragma pop_macro("QT_TR_FUNCTIONS")

} // namespace kx

// Most callers spell the class without the namespace.
using kx::I18nManager;
