#pragma once

#include "render/fx/FxScript.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kx {

// Finds fx bundles by id below the fx bundle root, parses each "data.json" once and remembers
// every outcome (script or failure) for the life of the registry. Returned pointers stay valid
// and their targets constant until the registry is destroyed. Safe from any thread.
class FxScriptRegistry {
public:
    // The process-wide registry, searching from the running program's folder.
    static FxScriptRegistry& instance();

    // A registry that searches for the bundle root from `programDir` (tests, tools).
    explicit FxScriptRegistry(std::filesystem::path programDir);

    FxScriptRegistry(const FxScriptRegistry&) = delete;
    FxScriptRegistry& operator=(const FxScriptRegistry&) = delete;

    // The script of bundle `id`, or null ("passthrough"). Ids must be a single plain folder name.
    const FxScript* find(std::string_view id);

    // Absolute path (UTF-8) of the fx bundle root, or "" when none is found. Not remembered.
    std::string locateRoot() const;

    // True when `id` names one plain folder ("..", ".", separators and colons are refused).
    static bool isPlainBundleId(std::string_view id);

private:
    std::filesystem::path m_programDir;
    std::mutex m_mutex;
    std::unordered_map<std::string, std::unique_ptr<FxScript>> m_cache;
};

} // namespace kx
