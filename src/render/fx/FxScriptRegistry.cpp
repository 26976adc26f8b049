#include "render/fx/FxScriptRegistry.h"

#include "utils/Paths.h"

#include <QCoreApplication>
#include <spdlog/spdlog.h>

#include <fstream>
#include <iterator>
#include <system_error>

namespace kx {

namespace {

std::filesystem::path runningProgramDir()
{
    if (QCoreApplication::instance())
        return toFsPath(QCoreApplication::applicationDirPath());
#if defined(__linux__)
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec)
        return exe.parent_path();
#endif
    return {};
}

bool entryExists(const std::filesystem::path& p)
{
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(p, ec)) && !ec;
}

std::string readWholeFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    if (!in)
        return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

FxScriptRegistry& FxScriptRegistry::instance()
{
    static FxScriptRegistry registry(runningProgramDir());
    return registry;
}

FxScriptRegistry::FxScriptRegistry(std::filesystem::path programDir)
    : m_programDir(std::move(programDir))
{
}

bool FxScriptRegistry::isPlainBundleId(std::string_view id)
{
    if (id.empty() || id == "." || id == "..")
        return false;
    return id.find_first_of("/\\:") == std::string_view::npos && id.find('\0') == std::string_view::npos;
}

std::string FxScriptRegistry::locateRoot() const
{
    if (m_programDir.empty())
        return {};
    std::error_code ec;
    const std::filesystem::path start = std::filesystem::absolute(m_programDir, ec);
    if (ec)
        return {};
    const auto direct = start / "BuiltinAssets" / "Fx";
    if (entryExists(direct))
        return pathToUtf8(direct.lexically_normal());
    std::filesystem::path dir = start;
    for (int level = 0; level < 4; ++level) {
        const auto candidate = dir / "resources" / "BuiltinAssets" / "Fx";
        if (entryExists(candidate))
            return pathToUtf8(candidate.lexically_normal());
        if (!dir.has_parent_path() || dir.parent_path() == dir)
            break;
        dir = dir.parent_path();
    }
    return {};
}

const FxScript* FxScriptRegistry::find(std::string_view id)
{
    if (id.empty())
        return nullptr;
    std::lock_guard lock(m_mutex);
    const std::string key(id);
    if (const auto it = m_cache.find(key); it != m_cache.end())
        return it->second.get();

    const std::string root = locateRoot();
    if (root.empty()) {
        spdlog::warn("fx registry: bundle not staged, '{}' degrades to passthrough", id);
        m_cache.emplace(key, nullptr);
        return nullptr;
    }
    // Only a single plain folder name may name a bundle: anything else could leave the root.
    const std::filesystem::path folder = utf8ToPath(root) / utf8ToPath(id);
    const std::filesystem::path dataFile = folder / "data.json";
    std::error_code ec;
    if (!isPlainBundleId(id) || !std::filesystem::is_regular_file(dataFile, ec)) {
        spdlog::debug("fx registry: no data.json for '{}', passthrough", id);
        m_cache.emplace(key, nullptr);
        return nullptr;
    }
    std::optional<FxScript> parsed = parseFxScript(readWholeFile(dataFile), id);
    if (!parsed || !parsed->hasEffectAdjusts) {
        m_cache.emplace(key, nullptr);
        return nullptr;
    }
    parsed->bundlePath = pathToUtf8(folder);
    spdlog::info("fx registry: loaded '{}' ({} layers)", id, parsed->layers.size());
    auto owned = std::make_unique<FxScript>(std::move(*parsed));
    const FxScript* result = owned.get();
    m_cache.emplace(key, std::move(owned));
    return result;
}

} // namespace kx
