#pragma once
// Beat markers of the open project's audio files and of the user's library.
//
// Each project keeps one draft beat file per audio file (beside it inside the project folder,
// else under Music/Beats); the library keeps one file per audio content, named after the MD5 of
// the audio file's MD5, so the same song under any name in any project starts with the beats
// already found. Seeding copies library beats into missing drafts on Qt's global thread pool;
// confirmed edits are merged back into the library by range.
//
// Threads: the store's state is touched only on the thread it lives on (the GUI thread). Seeding
// tasks use copies of what they need plus fileMd5, and hand their result back through a queued
// call that checks the project generation, so late results of a previous project are ignored and
// results for a destroyed store vanish. fileMd5 may be called from any thread.
#include "project/storage/BeatRecord.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace kx {

struct MusicItem;
struct PageState;

class BeatStore : public QObject {
    Q_OBJECT
public:
    // `libraryDir` empty: "library/beats" in the per-user data folder.
    explicit BeatStore(QObject* parent = nullptr, std::filesystem::path libraryDir = {});

    // Switches to another project folder (empty: none). Drops the cached drafts and the seeded
    // set, and makes seeding results still in flight stale.
    void setProjectDir(const std::filesystem::path& projectDir);
    const std::filesystem::path& projectDir() const { return m_projectDir; }

    // Starts background copies of library beats into the drafts that are missing; each audio file
    // is considered once per project.
    void seedFromLibrary(const std::vector<const MusicItem*>& items);

    // The draft record of an audio file (UTF-8 path), read on first use and then cached. The
    // reference stays valid until the entry is dropped by a seed or a project switch.
    const beats::BeatFile& beatsFor(const std::string& audioPath);

    // Writes the draft (with its legacy copy) and updates the cache; false without a project or
    // when the file cannot be written (the cache is then untouched).
    bool saveDraft(const std::string& audioPath, const beats::BeatFile& record);

    // Merges [from, to) seconds of `record` into the library file of the item's audio content.
    void mergeIntoLibrary(const MusicItem& item, const beats::BeatFile& record, double from, double to);

    // Beat marks (timeline microseconds) of every music item of the page's audio tracks that has
    // beats, by item uuid.
    std::unordered_map<std::string, std::vector<std::int64_t>> timelineBeatMarks(const PageState& page);

    // The content key: MD5 of the whole file as 32 lowercase hex digits; empty when the file
    // cannot be read. Cached process-wide by path, size and last write time.
    static QString fileMd5(const std::filesystem::path& path);

    // False for voice recordings and for extensions outside the audio list (case-insensitive).
    static bool canCarryBeats(const MusicItem& item);

    // The library file of a content key.
    std::filesystem::path libraryFileFor(const QString& contentKey) const;

signals:
    void beatsChanged(const QString& audioPath);

private:
    void onSeeded(const QString& audioPath, std::uint64_t generation);

    std::filesystem::path m_projectDir;
    std::unordered_map<std::string, beats::BeatFile> m_drafts;
    QSet<QString> m_seeded;
    std::uint64_t m_generation = 0;
    std::filesystem::path m_libraryDir;
};

} // namespace kx
