// Temporary sibling of an export's output, renamed into place on success.

#include "export/ExportOutputTarget.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace kx {

namespace {

std::filesystem::path fromUtf8(const std::string& s)
{
    return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

std::string toUtf8(const std::filesystem::path& p)
{
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

// Distinct per call within the process and unlikely to collide across processes.
std::string uniqueTag()
{
    static std::atomic<unsigned> counter { 0 };
    const auto ticks = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    const unsigned n = counter.fetch_add(1);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%llx-%x", ticks & 0xffffffffffULL, n);
    return buf;
}

} // namespace

ExportOutputTarget::ExportOutputTarget(std::string outputPath)
    : m_output(std::move(outputPath))
{
    if (m_output.empty())
        return;
    const std::filesystem::path out = fromUtf8(m_output);
    std::filesystem::path name = out.stem();
    name += ".kxpart-" + uniqueTag();
    name += out.extension();
    m_temporary = toUtf8(out.parent_path() / name);
}

bool ExportOutputTarget::commit()
{
    std::error_code ec;
    std::filesystem::rename(fromUtf8(m_temporary), fromUtf8(m_output), ec);
    if (!ec)
        return true;
    spdlog::error("ExportRunner: could not move '{}' to '{}': {}", m_temporary, m_output, ec.message());
    discard(0);
    return false;
}

bool ExportOutputTarget::discard(int resultCode)
{
    if (m_temporary.empty())
        return false;
    std::error_code ec;
    const bool removed = std::filesystem::remove(fromUtf8(m_temporary), ec);
    if (ec) {
        spdlog::warn("ExportRunner: failed to remove partial output '{}': {}", m_temporary, ec.message());
        return false;
    }
    if (removed)
        spdlog::info("ExportRunner: removed partial output '{}' (rc={})", m_temporary, resultCode);
    return removed;
}

} // namespace kx
