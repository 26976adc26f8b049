#pragma once

// JSON readers and writers of the project documents. Readers fill the record handed in (callers
// hand in default-constructed records) and let the JSON library's type errors through; writers
// replace the target with a new object. Config.json's single key has its own pair.

#include "project/storage/ProjectDocuments.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string_view>

namespace kx {

void from_json(const nlohmann::json& j, ExportSettings& s);
void to_json(nlohmann::json& j, const ExportSettings& s);

// Reads the calling thread's path base directory for the migration of legacy photo covers.
void from_json(const nlohmann::json& j, CoverModel& c);
void to_json(nlohmann::json& j, const CoverModel& c);

void from_json(const nlohmann::json& j, ProjectBrief& b);
void to_json(nlohmann::json& j, const ProjectBrief& b);

void from_json(const nlohmann::json& j, PageMeta& m);
void to_json(nlohmann::json& j, const PageMeta& m);

void from_json(const nlohmann::json& j, BriefStepPage& p);
void to_json(nlohmann::json& j, const BriefStepPage& p);

void from_json(const nlohmann::json& j, BriefStep& s);
void to_json(nlohmann::json& j, const BriefStep& s);

// Config.json: {"maxCountInZAxis": n}; an absent key (or a document that is not an object) gives 5.
std::int32_t readMaxCountInZAxis(const nlohmann::json& config);
nlohmann::json projectConfigJson(std::int32_t maxCountInZAxis);

// True when `name` is a plain file name: not empty, not "." or "..", valid UTF-8, without folder,
// drive or root part and without '/', '\\', ':' or NUL. Never throws.
bool isSafeCoverFileName(std::string_view name);

} // namespace kx
