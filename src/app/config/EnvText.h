#pragma once
// The text format of the per-user ".env" file: "KEY=value" lines.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

namespace kx {

struct EnvEntry {
    QString key;
    QString value;
    bool operator==(const EnvEntry&) const = default;
};

// Reads the text as UTF-8, line by line. Each line is trimmed; empty lines and lines beginning
// with "#" are skipped; a line is split at its first "=" (a line without "=", or beginning with
// it, is skipped); key and value are trimmed. Entries come back in file order, repeats included.
QList<EnvEntry> parseEnvText(QByteArrayView utf8);

// The inverse: one "# <comment>" line per comment, then one "KEY=value" line per entry, each
// ended by "\n", as UTF-8.
QByteArray formatEnvText(const QStringList& comments, const QList<EnvEntry>& entries);

// Boolean spellings of the file, without regard to case: "1", "true", "yes" and "0", "false",
// "no". Returns false through `ok` for anything else.
bool parseEnvBool(const QString& text, bool* ok);

} // namespace kx
