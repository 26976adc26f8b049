#include "project/storage/JsonFields.h"
#include "project/storage/ProjectDocumentsJson.h"

#include "utils/Paths.h"
#include "utils/json/ProjectPaths.h"

#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace kx {

namespace {

using namespace jsonfield;

// Decimal integer at the start of `key` the way the standard string-to-int conversion reads it:
// leading white space and a sign allowed, parsing stops at the first non-digit. Nothing when
// no digit leads or the value does not fit 32 bits.
std::optional<std::int32_t> leadingInt32(const std::string& key)
{
    const char* begin = key.c_str();
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(begin, &end, 10);
    if (end == begin || errno == ERANGE)
        return std::nullopt;
    if (v < INT32_MIN || v > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}

// Older projects kept the photo cover in the project folder itself; it now lives in Cover/.
void migrateLegacyCover(const std::string& name)
{
    const std::string base = currentPathBaseDir();
    if (base.empty())
        return;
    const std::filesystem::path baseDir = utf8ToPath(base);
    const std::filesystem::path legacy = baseDir / utf8ToPath(name);
    const std::filesystem::path target = baseDir / "Cover" / utf8ToPath(name);
    std::error_code ec;
    if (!std::filesystem::exists(legacy, ec) || std::filesystem::exists(target, ec))
        return;
    std::error_code ignored;
    std::filesystem::create_directories(target.parent_path(), ignored);
    std::error_code copyError;
    if (std::filesystem::copy_file(legacy, target, std::filesystem::copy_options::none, copyError)) {
        SPDLOG_INFO("CoverModel: migrated legacy cover '{}' -> '{}'", pathToUtf8(legacy), pathToUtf8(target));
    } else {
        SPDLOG_WARN("CoverModel: legacy migration copy '{}' -> '{}' failed: {}", pathToUtf8(legacy), pathToUtf8(target),
            copyError ? copyError.message() : std::string("copy refused"));
    }
}

} // namespace

void from_json(const nlohmann::json& j, CoverModel& c)
{
    const std::int32_t typeRead = int32Or(j, "type", 0);
    c.timestampUs = timeUsOr(j, "timestampUs", 0);
    c.anchorSliceUuid = stringOr(j, "anchorSliceUuid");
    c.anchorOffsetUs = timeUsOr(j, "anchorOffsetUs", 0);

    c.typeFilenameMap.clear();
    if (const Json* map = member(j, "typeFilenameMap"); map && map->is_object()) {
        for (auto it = map->begin(); it != map->end(); ++it) {
            const std::optional<std::int32_t> key = leadingInt32(it.key());
            if (!key)
                continue;
            if (!it.value().is_string())
                continue;
            const std::string& file = it.value().get_ref<const std::string&>();
            if (file.empty())
                continue;
            if (!isSafeCoverFileName(file)) {
                SPDLOG_WARN(
                    "CoverModel: rejecting unsafe typeFilenameMap[{}] = '{}' (path traversal guard)", *key, file);
                continue;
            }
            c.typeFilenameMap[*key] = file;
        }
    }

    const std::string legacyName = stringOr(j, "customImageFile");

    if (has(j, "customImageFile") && typeRead == 1) {
        if (!legacyName.empty() && isSafeCoverFileName(legacyName)) {
            c.type = CoverType::Photo;
            c.typeFilenameMap[2] = legacyName;
            migrateLegacyCover(legacyName);
        } else if (!legacyName.empty()) {
            SPDLOG_WARN("CoverModel: rejecting unsafe legacy customImageFile='{}' (path traversal guard)", legacyName);
            c.type = CoverType::Normal;
            c.timestampUs = 0;
        } else if (c.timestampUs <= 0) {
            c.type = CoverType::Normal;
            c.timestampUs = 0;
        } else {
            c.type = CoverType::Timeline;
        }
    } else if (typeRead < 0 || typeRead > 2) {
        c.type = CoverType::Normal;
        c.timestampUs = 0;
    } else {
        c.type = static_cast<CoverType>(typeRead);
    }
}

void to_json(nlohmann::json& j, const CoverModel& c)
{
    j = nlohmann::json::object();
    j["type"] = static_cast<std::int32_t>(c.type);
    j["timestampUs"] = c.timestampUs;
    if (!c.anchorSliceUuid.empty()) {
        j["anchorSliceUuid"] = c.anchorSliceUuid;
        j["anchorOffsetUs"] = c.anchorOffsetUs;
    }
    nlohmann::json map = nlohmann::json::object();
    for (const auto& [type, file] : c.typeFilenameMap)
        map[std::to_string(type)] = file;
    j["typeFilenameMap"] = std::move(map);
}

} // namespace kx
