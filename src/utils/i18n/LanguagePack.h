#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace kx {

// A language pack ("<code>.pak") is one UTF-8 JSON object mapping dotted keys to texts:
//   { "@language": "de", "button.ok": "OK", "message.text": "Text" }
// Members whose name starts with "@" describe the pack and are not texts. Members whose value
// is not a string are skipped. Anything else (not JSON, not an object, invalid UTF-8, larger
// than kMaxLanguagePackBytes) makes the pack fail to load.
using LanguageTable = QHash<QString, QString>;

inline constexpr qint64 kMaxLanguagePackBytes = 16 * 1024 * 1024;

// The folder of the packs built into the program (Qt resource).
inline constexpr const char* kBuiltinLanguagePackDir = ":/kx/lang";

struct LanguagePackParse {
    std::optional<LanguageTable> table;
    QString error; // why it failed; empty on success
    int skippedEntries = 0; // members that were not strings
};

LanguagePackParse parseLanguagePack(const QByteArray& bytes);

// Folders searched for "<code>.pak", in order: `overrideDir` (when not empty),
// "<appDir>/resources/lang" and the same below each of appDir's three nearest ancestors, then
// the built-in packs.
QStringList languagePackSearchDirs(const QString& appDir, const QString& overrideDir);

// Loads "<code>.pak" from the first folder that has a pack that parses; a damaged pack is
// logged and the next folder is tried. std::nullopt when no folder has a usable pack.
std::optional<LanguageTable> loadLanguagePack(const QString& code, const QStringList& searchDirs);

} // namespace kx
