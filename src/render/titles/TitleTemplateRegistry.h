#pragma once

// Where a title template's payload (meta.json, fonts, pictures) lives, by the template's MD5:
// the built-in list first, then the downloaded templates, then the open project's templates.

#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace kx::tpl {

using TitleTemplateMap = std::unordered_map<std::string, std::filesystem::path>;

// The payload folder of `md5`, or an empty path when no place has it (logged once per MD5;
// the places are searched again on every call so that a later download is found).
std::filesystem::path payloadDirForMd5(const std::string& md5);

// Replace the searched directories (empty: not searched). Both empty the resolved and text caches.
void setDownloadedTitleTemplateDir(const std::filesystem::path& dir);
void setProjectTitleTemplateDir(const std::filesystem::path& dir);

bool isBuiltInTitleTemplate(const std::string& md5);

// meta.json's "name", else the payload folder's stem; empty when the template is not found.
std::string titleTemplateDisplayName(const std::string& md5);

// The default texts of the template's titles, in order (GUI thread). The reference stays valid
// until the next call of either directory setter.
const std::vector<std::string>& titleTextsForMd5(const std::string& md5);

// Reads "TitleTemplateList.json" of a built-in root folder; empty map (and an error log) on any
// fault. An empty `root` logs the missing root.
TitleTemplateMap buildRegistry(const std::filesystem::path& root);

// The built-in map, built on first use from the "TitleTemplates" built-in asset folder.
const TitleTemplateMap& builtInRegistry();

// Rebuilds the built-in map from another root folder (tests; the application never calls it).
// Maps returned earlier by builtInRegistry stay alive until the process ends.
void replaceBuiltInTitleTemplateRoot(const std::filesystem::path& root);

// The first subfolder of `dir`/`md5` holding a meta.json; empty when none, when `dir` is empty
// or when `md5` is not a single plain folder name.
std::filesystem::path findPayloadIn(const std::filesystem::path& dir, const std::string& md5);

// The "text" of every element of meta.json's "titles" ("" where there is none).
std::vector<std::string> parseTitleTexts(const std::string& md5);

// True for a name usable as one folder inside a template directory: not empty, not "." or
// "..", no path separator, drive colon or NUL.
bool isPlainTemplateFolderName(const std::string& name);

} // namespace kx::tpl
