#pragma once
// A temporary folder removed with everything in it when the object goes away.
#include <filesystem>
#include <string>

namespace kx::test {

class TempDir {
public:
    explicit TempDir(const std::string& prefix = "kx-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Whole-file helpers for fixtures.
std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

} // namespace kx::test
