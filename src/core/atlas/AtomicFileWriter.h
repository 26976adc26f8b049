#pragma once
// Writes one file through "<target>.tmp" and renames it over the target only after everything was
// written and flushed to disk, so readers see either the old file or the complete new one.
// Used once per write. An uncommitted writer deletes its temporary file when destroyed.
//
// The temporary file is locked exclusively (flock) for the whole write, so a second writer of the
// same target fails to open instead of interleaving its bytes. The rename happens while the lock is
// still held: a writer that opened the temporary name just before cannot then truncate the file
// that has become the target.
#include <cstddef>
#include <filesystem>

namespace kx {

class AtomicFileWriter {
public:
    static constexpr std::size_t kMaxWriteChunk = 16777216; // 16 MiB per write call

    explicit AtomicFileWriter(std::filesystem::path target);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Creates missing parent folders and the temporary file; true when it is open for writing.
    bool open();
    // True when all `length` bytes were written (a length of 0 is true).
    bool write(const void* bytes, std::size_t length);
    // Flushes, renames the temporary file onto the target and closes; true when the target was replaced.
    bool commit();

    const std::filesystem::path& targetPath() const { return m_target; }
    const std::filesystem::path& tempPath() const { return m_temp; }

private:
    void discardTemp();

    std::filesystem::path m_target;
    std::filesystem::path m_temp;
    bool m_open = false;
    int m_fd = -1;
};

} // namespace kx
