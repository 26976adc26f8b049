#pragma once
// Launch payloads: the `kx://` link or project file (".kx", ".kxs") a start of the program carries,
// from its own command line or handed over by a later start.
#include <QString>
#include <QStringList>

#include <cstdint>

namespace kx {

inline constexpr int kMaxPayloadBytes = 8192;

// The relaunch process id of "--relaunch-wait-pid=<n>" (prefix in any case, leading digits read;
// the first non-zero value counts); 0 when none. `arguments` includes the program at index 0.
std::int32_t relaunchWaitPid(const QStringList& arguments);

// The first argument after the program that is a launch payload: arguments beginning with "-" are
// skipped; "kx://..." (scheme in any case) or a path whose lower-case form ends in ".kx" or
// ".kxs". The argument is returned as written; "" when none.
QString launchPayloadFromArguments(const QStringList& arguments);

// The same for this process's command line (logs the raw command line first).
QString launchPayloadFromCommandLine();

// Whether a received text may be used as a payload: one line (no line break or other control
// character), at most 8192 UTF-8 bytes, and one of the forms launchPayloadFromArguments accepts
// (a link, or a project file path that is not an option).
bool isAcceptablePayload(const QString& payload);

// Whether a payload is a `kx://` link (scheme compared in any case).
bool isKxLink(const QString& payload);

} // namespace kx
