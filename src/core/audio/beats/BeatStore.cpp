#include "core/audio/beats/BeatStore.h"

#include "project/model/MusicItem.h"
#include "project/model/PageState.h"
#include "project/storage/BeatFile.h"
#include "project/storage/BeatRanges.h"
#include "utils/Paths.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QThreadPool>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <limits>
#include <mutex>
#include <string_view>
#include <system_error>

namespace kx {

namespace {

struct Md5Entry {
    std::int64_t size = 0;
    std::int64_t writeTime = 0;
    QString md5;
};

// Digests of whole files by path; entries are replaced, never removed.
struct Md5Cache {
    std::mutex mutex;
    QHash<QString, Md5Entry> entries;
};

Md5Cache& md5Cache()
{
    static Md5Cache cache;
    return cache;
}

bool isRegularFile(const std::filesystem::path& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

std::filesystem::path libraryFile(const std::filesystem::path& libraryDir, const QString& contentKey)
{
    const QByteArray name = QCryptographicHash::hash(contentKey.toUtf8(), QCryptographicHash::Md5).toHex();
    return libraryDir / (name.toStdString() + ".kxbeat2");
}

} // namespace

BeatStore::BeatStore(QObject* parent, std::filesystem::path libraryDir)
    : QObject(parent)
    , m_libraryDir(libraryDir.empty() ? appDataDir() / "library" / "beats" : std::move(libraryDir))
{
}

std::filesystem::path BeatStore::libraryFileFor(const QString& contentKey) const
{
    return libraryFile(m_libraryDir, contentKey);
}

QString BeatStore::fileMd5(const std::filesystem::path& path)
{
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec)
        return {};
    std::int64_t writeTime = std::numeric_limits<std::int64_t>::min();
    const auto stamp = std::filesystem::last_write_time(path, ec);
    if (!ec)
        writeTime = static_cast<std::int64_t>(stamp.time_since_epoch().count());
    const QString key = toQString(path);
    Md5Cache& cache = md5Cache();
    {
        std::lock_guard lock(cache.mutex);
        const auto it = cache.entries.constFind(key);
        if (it != cache.entries.cend() && it->size == static_cast<std::int64_t>(size) && it->writeTime == writeTime)
            return it->md5;
    }
    QFile file(key);
    if (!file.open(QIODevice::ReadOnly)) {
        SPDLOG_WARN("BeatStore: cannot read '{}' for hashing", pathToUtf8(path));
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return {};
    const QString md5 = QString::fromLatin1(hash.result().toHex());
    {
        std::lock_guard lock(cache.mutex);
        cache.entries.insert(key, Md5Entry { static_cast<std::int64_t>(size), writeTime, md5 });
    }
    return md5;
}

bool BeatStore::canCarryBeats(const MusicItem& item)
{
    if (item.audioType() == AudioType::Voice)
        return false;
    std::string ext = pathToUtf8(utf8ToPath(item.path).extension());
    std::transform(ext.begin(), ext.end(), ext.begin(),
        [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    static constexpr std::array<std::string_view, 12> kAudioExtensions { ".mp3", ".m4a", ".aac", ".wav", ".flac",
        ".ogg", ".opus", ".wma", ".aif", ".aiff", ".caf", ".amr" };
    return std::find(kAudioExtensions.begin(), kAudioExtensions.end(), ext) != kAudioExtensions.end();
}

void BeatStore::setProjectDir(const std::filesystem::path& projectDir)
{
    if (projectDir == m_projectDir)
        return;
    m_projectDir = projectDir;
    m_drafts.clear();
    m_seeded.clear();
    ++m_generation;
}

void BeatStore::seedFromLibrary(const std::vector<const MusicItem*>& items)
{
    for (const MusicItem* item : items) {
        if (!item || !canCarryBeats(*item))
            continue;
        const QString audioPath = QString::fromStdString(item->path);
        if (m_seeded.contains(audioPath))
            continue;
        m_seeded.insert(audioPath);
        const std::filesystem::path draft = beats::draftPathFor(m_projectDir, item->path);
        if (draft.empty() || isRegularFile(draft) || isRegularFile(beats::legacyBeatPath(draft)))
            continue;

        QPointer<BeatStore> guard(this);
        QThreadPool::globalInstance()->start(
            [guard, audioPath, draft, generation = m_generation, libraryDir = m_libraryDir] {
                const QString key = fileMd5(toFsPath(audioPath));
                if (key.isEmpty())
                    return;
                const std::filesystem::path library = libraryFile(libraryDir, key);
                if (!isRegularFile(library) || isRegularFile(draft))
                    return;
                const std::optional<beats::BeatFile> record = beats::loadBeatFile(library);
                if (!record || !beats::saveBeatFile(draft, *record, true)) {
                    SPDLOG_WARN("BeatStore: copying library beats to the draft failed");
                    return;
                }
                // The application object always outlives the pool task; the guard is checked
                // there, on the store's (GUI) thread.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [guard, audioPath, generation] {
                        if (guard)
                            guard->onSeeded(audioPath, generation);
                    },
                    Qt::QueuedConnection);
            });
    }
}

void BeatStore::onSeeded(const QString& audioPath, std::uint64_t generation)
{
    if (generation != m_generation)
        return;
    m_drafts.erase(audioPath.toStdString());
    SPDLOG_INFO("BeatStore: seeded draft beats from library for '{}'", audioPath.toStdString());
    emit beatsChanged(audioPath);
}

const beats::BeatFile& BeatStore::beatsFor(const std::string& audioPath)
{
    if (const auto it = m_drafts.find(audioPath); it != m_drafts.end())
        return it->second;
    beats::BeatFile record;
    const std::filesystem::path draft = beats::draftPathFor(m_projectDir, audioPath);
    if (!draft.empty()) {
        if (std::optional<beats::BeatFile> loaded = beats::loadBeatFile(draft))
            record = std::move(*loaded);
    }
    return m_drafts.emplace(audioPath, std::move(record)).first->second;
}

bool BeatStore::saveDraft(const std::string& audioPath, const beats::BeatFile& record)
{
    const std::filesystem::path draft = beats::draftPathFor(m_projectDir, audioPath);
    if (draft.empty()) {
        SPDLOG_ERROR("BeatStore::saveDraft: no project or audio path");
        return false;
    }
    if (!beats::saveBeatFile(draft, record, true))
        return false;
    m_drafts[audioPath] = record;
    SPDLOG_INFO("BeatStore: saved draft beats for '{}' (manual={}, auto={})", audioPath, record.manual.size(),
        record.isAutoBeatsEnabled);
    emit beatsChanged(QString::fromStdString(audioPath));
    return true;
}

void BeatStore::mergeIntoLibrary(const MusicItem& item, const beats::BeatFile& record, double from, double to)
{
    if (!canCarryBeats(item))
        return;
    const QString key = fileMd5(utf8ToPath(item.path));
    if (key.isEmpty())
        return;
    const std::filesystem::path library = libraryFileFor(key);
    beats::BeatFile merged = beats::loadBeatFile(library).value_or(beats::BeatFile {});
    beats::mergeBeatRange(merged, record, from, to);
    if (beats::saveBeatFile(library, merged, false))
        SPDLOG_INFO("BeatStore: merged beats [{:.3f}, {:.3f}) into library for '{}'", from, to, item.path);
}

std::unordered_map<std::string, std::vector<std::int64_t>> BeatStore::timelineBeatMarks(const PageState& page)
{
    std::unordered_map<std::string, std::vector<std::int64_t>> marks;
    for (const AudioTrack& track : page.audioTracks) {
        for (const MusicItem& item : track.items) {
            const std::vector<double>& list = beatsFor(item.path).effectiveBeats();
            if (list.empty())
                continue;
            marks[item.uuid]
                = beats::beatsInTimelineWindowUs(list, item.startTimeUs, item.beginUs, item.sliceDurationUs);
        }
    }
    return marks;
}

} // namespace kx
