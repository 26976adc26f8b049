#pragma once
// The "kx" URL scheme for the current user on a freedesktop system: a desktop entry
// "<data home>/applications/kx-editor.desktop" that handles x-scheme-handler/kx, made the default
// handler in "<config home>/mimeapps.list". Nothing is written when both already say the same.
#include <QString>

namespace kx::platform {

inline constexpr const char* kUrlSchemeDesktopFile = "kx-editor.desktop";
inline constexpr const char* kUrlSchemeMimeType = "x-scheme-handler/kx";

// One Exec argument quoted per the Desktop Entry rules: in double quotes, with '"', '`', '$' and
// '\' escaped by a backslash, '%' doubled; then the string-value escapes of the file ('\' again
// doubled, line breaks and tabs as \n, \r and \t).
QString quoteDesktopExecArgument(const QString& argument);

// The whole desktop entry for a program path.
QString urlSchemeDesktopEntry(const QString& programPath);

// "mimeapps.list" text with x-scheme-handler/kx set to the desktop file in the
// [Default Applications] group; every other line is kept as it was.
QString withSchemeDefault(const QString& mimeappsText);

// The handler named for x-scheme-handler/kx in the [Default Applications] group ("" when none).
QString schemeDefaultOf(const QString& mimeappsText);

enum class UrlSchemeOutcome {
    Unchanged, // both files already say the same: nothing written
    Written,
    Failed, // a file could not be written
};

struct UrlSchemeResult {
    UrlSchemeOutcome outcome = UrlSchemeOutcome::Failed;
    QString error; // the file that failed and why
};

// Compares and, when something differs, writes both files atomically (folders created as needed).
UrlSchemeResult registerUrlScheme(const QString& programPath, const QString& dataHome, const QString& configHome);

} // namespace kx::platform
