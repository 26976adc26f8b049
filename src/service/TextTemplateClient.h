#pragma once
// The content service's text templates: the online library, thumbnails and template downloads.
// This build carries no service host: every request answers "offline" — the library fetch
// completes with no library, an install ends with ok = false — queued on the caller's thread,
// never inside the call. Methods are virtual so that the service's own client and the tests'
// scripted client can take this place.
#include "service/texttpl/TextTemplateLibrary.h"

#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kx {

class TextTemplateClient : public QObject {
    Q_OBJECT
public:
    using LibraryCallback = std::function<void(std::optional<texttpl::Library>)>;

    explicit TextTemplateClient(QObject* parent = nullptr);
    ~TextTemplateClient() override;

    // "<per-user cache>/kx/library/text" and "<per-user data>/kx/library/text", created on demand;
    // "" when Qt has no such location.
    virtual std::filesystem::path cacheRoot() const;
    virtual std::filesystem::path downloadRoot() const;

    // The online library; `done` runs later on `context`'s thread while `context` exists.
    virtual void fetchLibrary(QObject* context, std::vector<std::string> builtinNames, LibraryCallback done);
    // Downloads missing thumbnails as "<md5>.png" into `folder`; `thumbnailReady` per file.
    virtual void fetchThumbnails(std::vector<std::pair<std::string, std::string>> md5AndAddress,
        const std::filesystem::path& folder);
    // Queues a download (a user download goes first); `installProgress`, then `installFinished`.
    virtual void install(const texttpl::Material& material, bool user);
    // Replaces the queued background downloads with `materials`.
    virtual void prefetch(const std::vector<texttpl::Material>& materials);
    virtual void cancelBackgroundDownloads();
    void cancelPrefetch() { cancelBackgroundDownloads(); }

signals:
    void thumbnailReady(const QString& md5);
    void installProgress(const QString& md5, int percent);
    void installFinished(const QString& md5, bool ok);
};

} // namespace kx
