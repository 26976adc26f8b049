#include "project/catalog/MatteCatalog.h"
#include "utils/json/JsonFile.h"

#include "utils/Paths.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace kx::transition_matte {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Longest config file read; a pack config is a few hundred bytes.
constexpr std::uintmax_t kMaxConfigBytes = 1u << 20;
// Frame sequences are short (a second or two); the bound keeps a hostile folder cheap.
constexpr int kMaxFrames = 9999;

std::int64_t secondsToUs(const Json& obj, const char* key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_number())
        return 0;
    const double seconds = it->get<double>();
    if (!std::isfinite(seconds) || seconds <= 0.0 || seconds > 86400.0)
        return 0;
    return std::llround(seconds * 1000000.0);
}

std::string frameName(int index)
{
    char name[16];
    std::snprintf(name, sizeof name, "%03d.jpg", index + 1);
    return name;
}

int countFrames(const fs::path& folder)
{
    std::error_code ec;
    int n = 0;
    while (n < kMaxFrames && fs::is_regular_file(folder / "frames" / frameName(n), ec))
        ++n;
    return n;
}

bool readPack(const fs::path& folder, Entry& entry)
{
    std::error_code ec;
    const fs::path configPath = folder / "config.json";
    const auto size = fs::file_size(configPath, ec);
    if (ec || size > kMaxConfigBytes) {
        SPDLOG_WARN("transition_matte::Catalog: pack '{}' has no readable config.json", pathToUtf8(folder));
        return false;
    }
    std::ifstream in(configPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const Json config = parseJsonOrDiscarded(text.str());
    if (!config.is_object()) {
        SPDLOG_WARN("transition_matte::Catalog: pack '{}' has an unreadable config.json", pathToUtf8(folder));
        return false;
    }
    const auto uuid = config.find("uuid");
    if (uuid == config.end() || !uuid->is_string() || uuid->get<std::string>().empty()) {
        SPDLOG_WARN("transition_matte::Catalog: pack '{}' has no uuid", pathToUtf8(folder));
        return false;
    }
    entry.uuid = uuid->get<std::string>();
    entry.folder = folder;
    entry.listName = pathToUtf8(folder.filename());
    entry.frameCount = countFrames(folder);
    if (entry.frameCount == 0) {
        SPDLOG_WARN("transition_matte::Catalog: pack '{}' has no frames", pathToUtf8(folder));
        return false;
    }
    entry.defaultLengthUs = secondsToUs(config, "defaultLength");
    entry.maxLengthUs = secondsToUs(config, "maxLength");
    const auto front = config.find("rightInFront");
    entry.rightInFront = front != config.end() && front->is_boolean() && front->get<bool>();
    const auto names = config.find("localizable");
    if (names != config.end() && names->is_object()) {
        for (const auto& [tag, name] : names->items()) {
            if (name.is_string())
                entry.localizable[tag] = name.get<std::string>();
        }
    }
    for (const char* preview : { "preview.png", "preview.jpg", "preview.gif" }) {
        if (fs::is_regular_file(folder / preview, ec)) {
            entry.previewImagePath = folder / preview;
            entry.hasPreview = true;
            break;
        }
    }
    return true;
}

} // namespace

const Catalog* Catalog::instance()
{
    static const Catalog catalog = [] {
        const QString root = resolveBuiltinAssetPath(QStringLiteral("TransitionMatte"));
        if (root.isEmpty()) {
            SPDLOG_INFO("transition_matte::Catalog: no built-in matte packs");
            return Catalog {};
        }
        return loadFrom(toFsPath(root));
    }();
    return &catalog;
}

Catalog Catalog::loadFrom(const std::filesystem::path& root)
{
    Catalog catalog;
    std::error_code ec;
    if (!fs::is_directory(root, ec))
        return catalog;
    std::vector<fs::path> folders;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_directory(ec))
            folders.push_back(it->path());
    }
    std::sort(folders.begin(), folders.end(),
        [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    for (const fs::path& folder : folders) {
        Entry entry;
        if (!readPack(folder, entry))
            continue;
        if (catalog.find(entry.uuid)) {
            SPDLOG_WARN(
                "transition_matte::Catalog: pack '{}' repeats uuid {}; skipped", pathToUtf8(folder), entry.uuid);
            continue;
        }
        catalog.m_entries.push_back(std::move(entry));
    }
    SPDLOG_INFO("transition_matte::Catalog: loaded {} pack(s) from '{}'", catalog.m_entries.size(), pathToUtf8(root));
    return catalog;
}

const Entry* Catalog::find(std::string_view uuid) const
{
    if (uuid.empty())
        return nullptr;
    for (const Entry& e : m_entries) {
        if (e.uuid == uuid)
            return &e;
    }
    return nullptr;
}

std::string Catalog::localizedName(const Entry& entry, std::string_view tag)
{
    if (const auto it = entry.localizable.find(std::string(tag)); it != entry.localizable.end())
        return it->second;
    if (const auto it = entry.localizable.find("en"); it != entry.localizable.end())
        return it->second;
    if (!entry.localizable.empty())
        return entry.localizable.begin()->second;
    return {};
}

std::filesystem::path framePath(const Entry& entry, int index)
{
    return entry.folder / "frames" / frameName(index);
}

void framePath(const Entry& entry, std::wstring& out, int index)
{
    out = framePath(entry, index).wstring();
}

} // namespace kx::transition_matte
