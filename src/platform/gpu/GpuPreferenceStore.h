#pragma once
// The per-user graphics preference stored for a program, keyed by its full path (the per-user
// graphics preferences of the system on Windows; a small JSON file in the data folder elsewhere).
#include <filesystem>
#include <optional>
#include <string>

namespace kx::platform::gpu {

class GpuPreferenceStore {
public:
    virtual ~GpuPreferenceStore() = default;
    // The stored value for the program, if any.
    virtual std::optional<std::string> read(const std::string& programPath) const = 0;
    // 0 on success, a platform error code otherwise.
    virtual int write(const std::string& programPath, const std::string& value) = 0;
    // 0 on success (also when nothing was stored), a platform error code otherwise.
    virtual int remove(const std::string& programPath) = 0;
};

// Values kept in one JSON object {"<program path>": "<value>"} in `file`, rewritten atomically.
class FileGpuPreferenceStore final : public GpuPreferenceStore {
public:
    explicit FileGpuPreferenceStore(std::filesystem::path file);
    std::optional<std::string> read(const std::string& programPath) const override;
    int write(const std::string& programPath, const std::string& value) override;
    int remove(const std::string& programPath) override;

private:
    std::filesystem::path file_;
};

} // namespace kx::platform::gpu
