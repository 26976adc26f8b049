#include "render/titles/TitleTemplateRegistry.h"

#include "utils/Paths.h"
#include "utils/log/WarnOnce.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace kx::tpl {

namespace fs = std::filesystem;

namespace {

struct BuiltInState {
    std::mutex mutex;
    std::shared_ptr<const TitleTemplateMap> map;
    // Maps replaced by replaceBuiltInTitleTemplateRoot; references handed out stay valid.
    std::vector<std::shared_ptr<const TitleTemplateMap>> retired;
};

BuiltInState& builtInState()
{
    static BuiltInState state;
    return state;
}

struct DirState {
    std::mutex mutex; // guards the settings and the resolved cache
    fs::path downloaded;
    fs::path project;
    TitleTemplateMap resolved;
};

DirState& dirState()
{
    static DirState state;
    return state;
}

// GUI thread only.
std::unordered_map<std::string, std::vector<std::string>>& titleTextCache()
{
    static std::unordered_map<std::string, std::vector<std::string>> cache;
    return cache;
}

std::string u8(const fs::path& p)
{
    return pathToUtf8(p);
}

bool readFile(const fs::path& file, std::string& out)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

nlohmann::json parseLenient(const std::string& text)
{
    return nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/false);
}

fs::path joinRelative(const fs::path& root, const std::string& rel)
{
    std::string_view r(rel);
    if (!r.empty() && r.front() == '/')
        r.remove_prefix(1);
    return root / utf8ToPath(r);
}

void setDir(fs::path DirState::*member, const fs::path& dir, const char* what)
{
    DirState& s = dirState();
    {
        std::lock_guard lock(s.mutex);
        s.*member = dir;
    }
    titleTextCache().clear();
    {
        std::lock_guard lock(s.mutex);
        s.resolved.clear();
    }
    if (!dir.empty())
        spdlog::info("titleTemplateRegistry: {} TitleTemplate dir set to '{}'", what, u8(dir));
}

} // namespace

bool isPlainTemplateFolderName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name) {
        if (c == '/' || c == '\\' || c == ':' || c == '\0')
            return false;
    }
    return true;
}

TitleTemplateMap buildRegistry(const fs::path& root)
{
    std::error_code ec;
    if (root.empty() || !fs::is_directory(root, ec)) {
        spdlog::error("titleTemplateRegistry: title templates root not found");
        return {};
    }
    const fs::path listPath = root / "TitleTemplateList.json";
    std::string text;
    if (!readFile(listPath, text)) {
        spdlog::error("titleTemplateRegistry: cannot open list '{}'", u8(listPath));
        return {};
    }
    const nlohmann::json doc = parseLenient(text);
    if (!doc.is_object() || !doc.contains("list") || !doc["list"].is_array()) {
        spdlog::error("titleTemplateRegistry: invalid list json '{}'", u8(listPath));
        return {};
    }
    TitleTemplateMap map;
    try {
        for (const nlohmann::json& category : doc["list"]) {
            if (!category.is_object())
                throw std::runtime_error("category is not an object");
            const auto items = category.find("items");
            if (items == category.end() || items->is_null())
                continue;
            for (const nlohmann::json& item : *items) {
                if (!item.is_object())
                    throw std::runtime_error("item is not an object");
                const std::string md5 = item.value("md5", std::string());
                const std::string path = item.value("path", std::string());
                if (!md5.empty() && !path.empty())
                    map[md5] = joinRelative(root, path);
            }
        }
    } catch (const std::exception& e) {
        spdlog::error("titleTemplateRegistry: type error parsing list '{}': {}", u8(listPath), e.what());
        return {};
    }
    return map;
}

const TitleTemplateMap& builtInRegistry()
{
    BuiltInState& s = builtInState();
    std::lock_guard lock(s.mutex);
    if (!s.map)
        s.map = std::make_shared<const TitleTemplateMap>(
            buildRegistry(toFsPath(resolveBuiltinAssetPath(QStringLiteral("TitleTemplates")))));
    return *s.map;
}

void replaceBuiltInTitleTemplateRoot(const fs::path& root)
{
    auto map = std::make_shared<const TitleTemplateMap>(buildRegistry(root));
    BuiltInState& s = builtInState();
    std::lock_guard lock(s.mutex);
    if (s.map)
        s.retired.push_back(std::move(s.map));
    s.map = std::move(map);
}

fs::path findPayloadIn(const fs::path& dir, const std::string& md5)
{
    if (dir.empty() || !isPlainTemplateFolderName(md5))
        return {};
    std::error_code ec;
    const fs::path folder = dir / utf8ToPath(md5);
    if (!fs::is_directory(folder, ec) || ec)
        return {};
    fs::directory_iterator it(folder, ec);
    if (ec)
        return {};
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            return {};
        std::error_code typeEc;
        if (!it->is_directory(typeEc) || typeEc)
            continue;
        std::error_code existsEc;
        const bool hasMeta = fs::exists(it->path() / "meta.json", existsEc);
        if (existsEc)
            return {};
        if (hasMeta)
            return it->path();
    }
    return {};
}

fs::path payloadDirForMd5(const std::string& md5)
{
    const TitleTemplateMap& builtIn = builtInRegistry();
    if (const auto it = builtIn.find(md5); it != builtIn.end())
        return it->second;
    DirState& s = dirState();
    fs::path downloaded;
    fs::path project;
    {
        std::lock_guard lock(s.mutex);
        if (const auto it = s.resolved.find(md5); it != s.resolved.end())
            return it->second;
        downloaded = s.downloaded;
        project = s.project;
    }
    fs::path found = findPayloadIn(downloaded, md5);
    if (found.empty())
        found = findPayloadIn(project, md5);
    if (found.empty()) {
        // Callers ask for the same missing template on every frame: one line per MD5.
        if (shouldWarnOnce("titleTemplateRegistry:missing:" + md5))
            spdlog::error("titleTemplateRegistry: md5 '{}' not found in built-in list, downloads or project dir", md5);
        return {};
    }
    spdlog::debug("titleTemplateRegistry: resolved md5 '{}' from '{}'", md5, u8(found));
    std::lock_guard lock(s.mutex);
    return s.resolved.emplace(md5, found).first->second;
}

void setDownloadedTitleTemplateDir(const fs::path& dir)
{
    setDir(&DirState::downloaded, dir, "downloaded");
}

void setProjectTitleTemplateDir(const fs::path& dir)
{
    setDir(&DirState::project, dir, "project");
}

bool isBuiltInTitleTemplate(const std::string& md5)
{
    return builtInRegistry().count(md5) > 0;
}

std::string titleTemplateDisplayName(const std::string& md5)
{
    const fs::path dir = payloadDirForMd5(md5);
    if (dir.empty())
        return {};
    std::string text;
    if (readFile(dir / "meta.json", text)) {
        const nlohmann::json doc = parseLenient(text);
        if (doc.is_object()) {
            const auto name = doc.find("name");
            if (name != doc.end() && name->is_string() && !name->get<std::string>().empty())
                return name->get<std::string>();
        }
    }
    fs::path last = dir.filename();
    if (last.empty())
        last = dir.parent_path().filename();
    return u8(last.stem());
}

std::vector<std::string> parseTitleTexts(const std::string& md5)
{
    const fs::path dir = payloadDirForMd5(md5);
    if (dir.empty())
        return {};
    const fs::path meta = dir / "meta.json";
    std::string text;
    if (!readFile(meta, text)) {
        spdlog::error("titleTemplateRegistry: cannot open meta '{}'", u8(meta));
        return {};
    }
    const nlohmann::json doc = parseLenient(text);
    if (doc.is_object() && doc.contains("titles") && doc["titles"].is_array()) {
        std::vector<std::string> texts;
        for (const nlohmann::json& title : doc["titles"]) {
            std::string t;
            if (title.is_object()) {
                const auto it = title.find("text");
                if (it != title.end() && it->is_string())
                    t = it->get<std::string>();
            }
            texts.push_back(std::move(t));
        }
        return texts;
    }
    spdlog::error("titleTemplateRegistry: no titles in meta '{}'", u8(meta));
    return {};
}

const std::vector<std::string>& titleTextsForMd5(const std::string& md5)
{
    auto& cache = titleTextCache();
    if (const auto it = cache.find(md5); it != cache.end())
        return it->second;
    std::vector<std::string> texts = parseTitleTexts(md5);
    return cache.emplace(md5, std::move(texts)).first->second;
}

} // namespace kx::tpl
