#pragma once
// An audio panel view model over a fresh per-user library, a hand-written sound-effect catalogue
// and a probe that answers from a table, with model testers on both list models.
#include "support/LibraryTestEnv.h"
#include "support/RecordingLibrarySession.h"
#include "support/TempDir.h"
#include "ui/editor/resource/audio/viewmodel/AudioPanelViewModel.h"
#include "utils/Paths.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace kx::test {

// Catalogue "config.json": folder "Nature" (type 1) with sounds "RAIN Loop" and "birds"; folder
// "Doors" (type 2) with "Knock".
inline std::filesystem::path writeCatalogue(const std::filesystem::path& dir)
{
    nlohmann::json config = nlohmann::json::array();
    config.push_back({ { "folderType", 1 }, { "folderName", "Nature" },
        { "musicAssets",
            nlohmann::json::array({ { { "identifier", "rain.mp3" }, { "name", "RAIN Loop" }, { "durationFloat", 3.0 } },
                { { "identifier", "birds.mp3" }, { "name", "birds" }, { "durationFloat", 2.0 } } }) } });
    config.push_back({ { "folderType", 2 }, { "folderName", "Doors" },
        { "musicAssets",
            nlohmann::json::array({ { { "identifier", "knock.mp3" }, { "name", "Knock" }, { "durationFloat", 1.0 } } }) } });
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "config.json") << config.dump();
    return dir;
}

// Durations by file name; unknown files give 0.
struct ProbeTable {
    std::mutex mutex;
    std::map<std::string, std::int64_t> durations;
    std::int64_t operator()(const std::filesystem::path& path)
    {
        std::lock_guard lock(mutex);
        const auto it = durations.find(pathToUtf8(path.filename()));
        return it == durations.end() ? 0 : it->second;
    }
};

struct AudioPanelUnderTest {
    std::shared_ptr<LibrarySessionLog> log = std::make_shared<LibrarySessionLog>();
    std::shared_ptr<TempDir> catalogueDir = std::make_shared<TempDir>();
    std::shared_ptr<ProbeTable> probe = std::make_shared<ProbeTable>();
    std::unique_ptr<audio::AudioPanelViewModel> vm;
    std::unique_ptr<QAbstractItemModelTester> navTester;
    std::unique_ptr<QAbstractItemModelTester> listTester;

    explicit AudioPanelUnderTest(bool withSession = true, AudioFilePlayer* player = nullptr)
    {
        writeCatalogue(catalogueDir->path());
        vm = std::make_unique<audio::AudioPanelViewModel>(
            withSession ? std::make_unique<RecordingLibrarySession>(log) : nullptr, player, options());
        attachTesters();
    }
    audio::AudioPanelOptions options() const
    {
        audio::AudioPanelOptions o;
        o.soundEffectsDir = catalogueDir->path();
        o.probe = [table = probe](const std::filesystem::path& p) { return (*table)(p); };
        return o;
    }
    void attachTesters()
    {
        navTester = std::make_unique<QAbstractItemModelTester>(
            vm->navModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        listTester = std::make_unique<QAbstractItemModelTester>(
            vm->listModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    ~AudioPanelUnderTest()
    {
        listTester.reset();
        navTester.reset();
        vm.reset();
    }
    audio::AudioPanelViewModel* operator->() const { return vm.get(); }

    QStringList navIds() const
    {
        QStringList ids;
        for (const auto& row : vm->navModel()->rows())
            ids.push_back(QString::fromStdString(row.nodeId));
        return ids;
    }
    QStringList listNames() const
    {
        QStringList names;
        for (const auto& a : vm->listModel()->assets())
            names.push_back(QString::fromStdString(a.displayName));
        return names;
    }
    std::string albumId(audio::AudioBranch branch, const std::string& name) const
    {
        const auto& albums = branch == audio::AudioBranch::YourSoundFx ? vm->store().yourSoundFx() : vm->store().yourMusic();
        for (const auto& album : albums) {
            if (album.displayName == name)
                return album.folderId;
        }
        return {};
    }
};

// Stands in for the desktop's file manager (QDesktopServices::setUrlHandler).
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.push_back(url); }
};

inline bool spinUntil(const std::function<bool()>& done, int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

} // namespace kx::test
