#include "project/storage/AvatarDownload.h"

#include "utils/Paths.h"
#include "utils/files/AvatarFile.h"
#include "utils/i18n/I18nManager.h"

#include <QDateTime>

#include <curl/curl.h>
#include <spdlog/spdlog.h>

#include <mutex>

namespace kx {

namespace {

struct Transfer {
    std::string body;
    const std::function<bool()>* keepGoing = nullptr;
    bool tooLarge = false;
};

size_t onData(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (t->body.size() + bytes > kMaxAvatarBytes) {
        t->tooLarge = true;
        return 0; // aborts the transfer
    }
    t->body.append(data, bytes);
    return bytes;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* t = static_cast<Transfer*>(user);
    return (t->keepGoing && *t->keepGoing && !(*t->keepGoing)()) ? 1 : 0;
}

} // namespace

HttpGetResult httpGet(const std::string& url, std::int32_t timeoutMs, const std::function<bool()>& keepGoing)
{
    static std::once_flag globalInit;
    std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    HttpGetResult result;
    CURL* curl = curl_easy_init();
    if (!curl)
        return result;
    Transfer transfer;
    transfer.keepGoing = &keepGoing;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // The address comes from account data; it must not reach local files or other protocols.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs > 0 ? timeoutMs : 0));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &onData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        result.status = status;
        result.body = std::move(transfer.body);
    }
    curl_easy_cleanup(curl);
    return result;
}

bool isPngOrJpeg(std::string_view b)
{
    static constexpr unsigned char kPng[8] = { 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A };
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
    if (b.size() >= 8) {
        bool png = true;
        for (std::size_t i = 0; i < 8; ++i)
            png = png && byte(i) == kPng[i];
        if (png)
            return true;
    }
    return b.size() >= 3 && byte(0) == 0xFF && byte(1) == 0xD8 && byte(2) == 0xFF;
}

bool downloadAvatarFile(const std::string& url, const std::filesystem::path& dest, std::int32_t timeoutMs,
    const std::atomic<bool>* cancel, const HttpGetFunction& get)
{
    const std::function<bool()> keepGoing = [cancel] { return !(cancel && cancel->load()); };
    const HttpGetResult r = get(url, timeoutMs, keepGoing);
    if (r.status != 200 || r.body.empty()) {
        SPDLOG_WARN("kx::downloadAvatarFile: HTTP {} for {}", r.status, url);
        return false;
    }
    if (!isPngOrJpeg(r.body)) {
        SPDLOG_WARN(
            "kx::downloadAvatarFile: response for {} is not a PNG/JPEG ({} bytes); rejected", url, r.body.size());
        return false;
    }
    if (!writeAvatarAtomically(dest, ByteView(r.body))) {
        SPDLOG_WARN("kx::downloadAvatarFile: atomic write failed for {}", url);
        return false;
    }
    SPDLOG_INFO("kx::downloadAvatarFile: {} bytes -> {}", r.body.size(), pathToUtf8(dest));
    return true;
}

bool downloadAvatarFile(
    const std::string& url, const std::filesystem::path& dest, std::int32_t timeoutMs, const std::atomic<bool>* cancel)
{
    return downloadAvatarFile(url, dest, timeoutMs, cancel, &httpGet);
}

QLocale localeForLanguage(const QString& code)
{
    if (code == QLatin1String("zh_CN") || code == QLatin1String("zh"))
        return QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
    if (code == QLatin1String("zh_TW"))
        return QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan);
    static const std::pair<const char*, QLocale::Language> kLanguages[]
        = { { "ja", QLocale::Japanese }, { "ko", QLocale::Korean }, { "th", QLocale::Thai }, { "hi", QLocale::Hindi },
              { "de", QLocale::German }, { "fr", QLocale::French }, { "es", QLocale::Spanish },
              { "it", QLocale::Italian }, { "pt", QLocale::Portuguese }, { "ru", QLocale::Russian },
              { "uk", QLocale::Ukrainian }, { "pl", QLocale::Polish }, { "tr", QLocale::Turkish },
              { "vi", QLocale::Vietnamese }, { "id", QLocale::Indonesian } };
    for (const auto& [name, language] : kLanguages) {
        if (code == QLatin1String(name))
            return QLocale(language);
    }
    return QLocale::c();
}

QString formatProjectDate(const ProjectBrief& brief, const std::filesystem::path& projectDir, const QString& language)
{
    if (!brief.name.empty())
        return QString::fromStdString(brief.name);
    if (brief.createTimeMs <= 0) {
        std::filesystem::path last = projectDir.filename();
        if (last.empty())
            last = projectDir.parent_path().filename();
        return QString::fromStdString(pathToUtf8(last));
    }
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(brief.createTimeMs);
    const QLocale locale = localeForLanguage(language);
    static const QStringList kShortDateLanguages { "zh_CN", "zh", "zh_TW", "ja", "ko", "th", "hi" };
    if (kShortDateLanguages.contains(language))
        return locale.toString(when.date(), QLocale::ShortFormat);
    return locale.toString(when, QStringLiteral("MMM d, yyyy"));
}

QString formatProjectDate(const ProjectBrief& brief, const std::filesystem::path& projectDir)
{
    return formatProjectDate(brief, projectDir, I18nManager::instance().language());
}

} // namespace kx
