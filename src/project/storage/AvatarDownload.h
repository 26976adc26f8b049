#pragma once

// The account avatar download and the title under which the home screen shows a project.

#include "project/storage/ProjectDocuments.h"

#include <QLocale>
#include <QString>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace kx {

struct HttpGetResult {
    long status = 0; // 0 for transport errors, time-outs and aborted transfers
    std::string body;
};

// One blocking HTTP GET. `keepGoing` is polled during the transfer; returning false aborts it.
using HttpGetFunction = std::function<HttpGetResult(
    const std::string& url, std::int32_t timeoutMs, const std::function<bool()>& keepGoing)>;

// The HTTP client of the program (libcurl): http and https only, redirects followed, bodies above
// kMaxAvatarBytes aborted.
HttpGetResult httpGet(const std::string& url, std::int32_t timeoutMs, const std::function<bool()>& keepGoing);

inline constexpr std::size_t kMaxAvatarBytes = 16 * 1024 * 1024;

// Fetches the image behind `url` and stores it atomically at `dest`, only when the answer is 200
// with a PNG or JPEG body. The cancel flag may be set from any thread. Blocks the calling thread.
bool downloadAvatarFile(
    const std::string& url, const std::filesystem::path& dest, std::int32_t timeoutMs, const std::atomic<bool>* cancel);
// The same over a given HTTP client (tests, other transports).
bool downloadAvatarFile(const std::string& url, const std::filesystem::path& dest, std::int32_t timeoutMs,
    const std::atomic<bool>* cancel, const HttpGetFunction& get);

// PNG signature (8 bytes) or JPEG start-of-image marker followed by a marker byte (FF D8 FF).
bool isPngOrJpeg(std::string_view bytes);

// The project's name; for an unnamed project its creation date in the interface language (short
// date for zh_CN, zh, zh_TW, ja, ko, th and hi, else "MMM d, yyyy"); without a date, the folder name.
QString formatProjectDate(const ProjectBrief& brief, const std::filesystem::path& projectDir);
QString formatProjectDate(const ProjectBrief& brief, const std::filesystem::path& projectDir, const QString& language);

// The locale of an interface language code (exact match); QLocale::c() for any other code.
QLocale localeForLanguage(const QString& code);

} // namespace kx
