#pragma once
// A scripted text template client: the library answer is set by the test and delivered queued;
// installs, prefetch lists, thumbnail lists and cancels are recorded; the test ends installs.
#include "service/TextTemplateClient.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <fstream>

namespace kx::test {

class FakeTextTemplateClient : public TextTemplateClient {
public:
    FakeTextTemplateClient(QObject* parent, std::filesystem::path cache, std::filesystem::path downloads)
        : TextTemplateClient(parent)
        , m_cache(std::move(cache))
        , m_downloads(std::move(downloads))
    {
    }

    std::optional<texttpl::Library> answer; // what fetchLibrary delivers
    int fetches = 0;
    std::vector<std::string> lastBuiltinNames;
    std::vector<std::pair<std::string, bool>> installs; // md5, user
    std::vector<std::vector<std::string>> prefetches; // md5 lists
    std::vector<std::vector<std::pair<std::string, std::string>>> thumbnailLists;
    int cancels = 0;

    std::filesystem::path cacheRoot() const override { return m_cache; }
    std::filesystem::path downloadRoot() const override { return m_downloads; }
    void fetchLibrary(QObject* context, std::vector<std::string> names, LibraryCallback done) override
    {
        ++fetches;
        lastBuiltinNames = std::move(names);
        QMetaObject::invokeMethod(context, [done, a = answer] { done(a); }, Qt::QueuedConnection);
    }
    void fetchThumbnails(std::vector<std::pair<std::string, std::string>> list, const std::filesystem::path&) override
    {
        thumbnailLists.push_back(std::move(list));
    }
    void install(const texttpl::Material& material, bool user) override { installs.emplace_back(material.md5, user); }
    void prefetch(const std::vector<texttpl::Material>& materials) override
    {
        std::vector<std::string> md5s;
        for (const auto& m : materials)
            md5s.push_back(m.md5);
        prefetches.push_back(std::move(md5s));
    }
    void cancelBackgroundDownloads() override { ++cancels; }

    // Ends a download; a successful one installs a template folder with a meta.json first.
    void finish(const std::string& md5, bool ok, const std::string& titleText = "Online")
    {
        if (ok) {
            const auto dir = m_downloads / md5 / "payload";
            std::filesystem::create_directories(dir);
            std::ofstream(dir / "meta.json") << R"({"titles":[{"text":")" << titleText
                                             << R"(","fontPointSize":30}]})";
        }
        emit installFinished(QString::fromStdString(md5), ok);
    }
    void progress(const std::string& md5, int percent) { emit installProgress(QString::fromStdString(md5), percent); }

private:
    std::filesystem::path m_cache;
    std::filesystem::path m_downloads;
};

} // namespace kx::test
