#include "project/storage/BeatFile.h"
#include "utils/json/JsonFile.h"

#include "project/helpers/BeatFileNames.h"
#include "utils/Paths.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <system_error>

namespace kx::beats {

namespace {

using Json = nlohmann::json;

// Integers and floating numbers in document order; anything else skipped; then the values
// that are not finite or are negative are dropped and the rest sorted.
std::vector<double> readNumberList(const Json& v)
{
    std::vector<double> out;
    if (!v.is_array())
        return out;
    out.reserve(v.size());
    for (const Json& e : v) {
        if (e.is_number())
            out.push_back(e.get<double>());
    }
    return cleanBeatList(std::move(out));
}

void readLevels(const Json& v, std::array<std::vector<double>, BeatFile::kLevels>& levels)
{
    if (!v.is_array())
        return;
    for (std::size_t i = 0; i < v.size() && i < levels.size(); ++i)
        levels[i] = readNumberList(v[i]);
}

// Always floating-point numbers (1.0, not 1), cleaned like a read list so that what is written
// reads back unchanged.
Json numberArray(const std::vector<double>& list)
{
    Json a = Json::array();
    for (const double d : cleanBeatList(list))
        a.push_back(d);
    return a;
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return text;
}

} // namespace

BeatFile beatListFromDocument(const Json& doc)
{
    BeatFile b;
    if (!doc.is_object())
        return b;
    if (const auto it = doc.find("isAutoBeatsEnabled"); it != doc.end() && it->is_boolean())
        b.isAutoBeatsEnabled = it->get<bool>();
    if (const auto it = doc.find("autoBeatsIntensity"); it != doc.end()) {
        if (it->is_number_unsigned())
            b.autoBeatsIntensity = static_cast<std::int32_t>(std::min<std::uint64_t>(it->get<std::uint64_t>(), 4));
        else if (it->is_number_integer())
            b.autoBeatsIntensity = static_cast<std::int32_t>(std::clamp<std::int64_t>(it->get<std::int64_t>(), 0, 4));
    }
    if (const auto it = doc.find("manual"); it != doc.end())
        b.manual = readNumberList(*it);
    if (const auto autoIt = doc.find("auto"); autoIt != doc.end() && autoIt->is_object()) {
        if (const auto it = autoIt->find("original"); it != autoIt->end())
            readLevels(*it, b.original);
        if (const auto it = autoIt->find("custom"); it != autoIt->end())
            readLevels(*it, b.custom);
        if (const auto it = autoIt->find("createTime"); it != autoIt->end() && it->is_number()) {
            double t = it->get<double>();
            if (!std::isfinite(t) || t <= 0.0)
                t = 0.0;
            else if (t < 1000000000.0)
                t += 978307200.0; // seconds since 1 January 2001 -> since 1970
            b.createTime = t;
        }
    }
    return b;
}

Json beatDocument(const BeatFile& beats)
{
    Json doc = Json::object();
    doc["isAutoBeatsEnabled"] = beats.isAutoBeatsEnabled;
    doc["autoBeatsIntensity"] = beats.level();
    if (!beats.manual.empty())
        doc["manual"] = numberArray(beats.manual);
    const auto nonEmpty = [](const auto& l) { return !l.empty(); };
    const bool hasAuto = std::any_of(beats.original.begin(), beats.original.end(), nonEmpty)
        || std::any_of(beats.custom.begin(), beats.custom.end(), nonEmpty) || beats.createTime > 0.0;
    if (hasAuto) {
        Json original = Json::array();
        Json custom = Json::array();
        for (int i = 0; i < BeatFile::kLevels; ++i) {
            original.push_back(numberArray(beats.original[i]));
            // A saved file always carries the effective list of every level.
            custom.push_back(numberArray(beats.custom[i].empty() ? beats.original[i] : beats.custom[i]));
        }
        Json autoObj = Json::object();
        autoObj["original"] = std::move(original);
        autoObj["custom"] = std::move(custom);
        autoObj["createTime"] = std::isfinite(beats.createTime) && beats.createTime > 0.0 ? beats.createTime : 0.0;
        doc["auto"] = std::move(autoObj);
    }
    return doc;
}

std::optional<BeatFile> beatListFromLegacy(const Json& doc)
{
    const Json* list = nullptr;
    if (doc.is_array()) {
        list = &doc;
    } else if (doc.is_object()) {
        if (const auto it = doc.find("beats"); it != doc.end() && it->is_array())
            list = &*it;
        else if (const auto m = doc.find("manual"); m != doc.end() && m->is_array())
            list = &*m;
    }
    if (!list)
        return std::nullopt;
    BeatFile b;
    b.manual = readNumberList(*list);
    return b;
}

std::optional<BeatFile> loadBeatFile(const std::filesystem::path& path)
{
    if (const std::optional<std::string> text = readWholeFile(path)) {
        const Json doc = parseJsonOrDiscarded(*text);
        if (doc.is_object())
            return beatListFromDocument(doc);
        SPDLOG_WARN("BeatFile: cannot parse '{}'", pathToUtf8(path));
    }
    const std::optional<std::string> legacyText = readWholeFile(legacyBeatPath(path));
    if (!legacyText)
        return std::nullopt;
    return beatListFromLegacy(parseJsonOrDiscarded(*legacyText));
}

std::filesystem::path draftPathFor(const std::filesystem::path& projectDir, std::string_view audioPathUtf8)
{
    return beatFilePathFor(projectDir, audioPathUtf8);
}

std::filesystem::path legacyBeatPath(const std::filesystem::path& path)
{
    return legacyBeatFilePath(path);
}

bool writeAtomically(const std::filesystem::path& path, std::string_view text)
{
    std::error_code ignored;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ignored);
    std::filesystem::path tmp = path;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) {
            SPDLOG_ERROR("BeatFile: cannot open '{}' for writing", pathToUtf8(tmp));
            return false;
        }
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        if (!out) {
            SPDLOG_ERROR("BeatFile: write failed for '{}'", pathToUtf8(tmp));
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        SPDLOG_ERROR("BeatFile: rename to '{}' failed: {}", pathToUtf8(path), ec.message());
        std::filesystem::remove(tmp, ignored);
        return false;
    }
    return true;
}

bool saveBeatFile(const std::filesystem::path& path, const BeatFile& beats, bool writeLegacy)
{
    if (!writeAtomically(path, beatDocument(beats).dump(2, ' ', false, Json::error_handler_t::replace)))
        return false;
    if (writeLegacy) {
        const std::string legacy
            = numberArray(beats.effectiveBeats()).dump(2, ' ', false, Json::error_handler_t::replace);
        writeAtomically(legacyBeatPath(path), legacy);
    }
    return true;
}

} // namespace kx::beats
