#pragma once

#include <QString>
#include <QStringList>

#include <array>

namespace kx {

struct SupportedLanguage {
    const char* code;
    const char* nativeName; // UTF-8, never translated
};

// The 18 interface languages, in the order the language list shows them.
inline constexpr std::array<SupportedLanguage, 18> kSupportedLanguages { {
    { "de", "Deutsch" },
    { "en", "English" },
    { "es", "Español" },
    { "fr", "Français" },
    { "hi", "हिन्दी" },
    { "id", "Bahasa Indonesia" },
    { "it", "Italiano" },
    { "pl", "Polski" },
    { "pt", "Português" },
    { "ru", "Русский" },
    { "th", "ไทย" },
    { "tr", "Türkçe" },
    { "uk", "Українська" },
    { "vi", "Tiếng Việt" },
    { "ja", "日本語" },
    { "zh_CN", "简体中文" },
    { "zh_TW", "繁體中文" },
    { "ko", "한국어" },
} };

// Exact, case-sensitive membership in the 18 pack codes.
bool isSupportedLanguageCode(const QString& code);

// The language-pack code for a language tag ("zh-Hant-HK" -> "zh_TW", "DE" -> "de",
// "pt-BR" -> "pt"). Candidates, "_"-joined: the whole tag, language + region for three-part
// tags, the language alone; each maps to a pack code by a case-insensitive exact match, or for
// Chinese by script (Hans, Hant) or region (CN; TW, HK, MO). The first that maps wins; otherwise
// the trimmed tag with "-" replaced by "_". Pure.
QString canonicalLanguageCode(const QString& tag);

// The code, then its reduced forms with fewer sub-tags ("_" or "-" separated), each once, then
// "en" unless already present. An empty code gives just "en".
QStringList languageFallbackChainFor(const QString& code);

// UI font family for texts in a language (exact, case-sensitive code match).
QString fontFamilyForLanguageCode(const QString& code);

} // namespace kx
