#include "proxy/IndexFileIo.h"

#include "utils/Paths.h"
#include "utils/json/JsonFile.h"

#include <spdlog/spdlog.h>

#include <fstream>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace kx::proxy {

std::optional<nlohmann::json> readIndexJson(const fs::path& file, const char* tag)
{
    // Only a regular file is read: a folder under the index's name opens as a stream on Linux and
    // fails only when read.
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        return std::nullopt;
    std::ifstream in(file, std::ios::in | std::ios::binary);
    if (!in.is_open())
        return std::nullopt;
    nlohmann::json doc;
    try {
        // The stream operator parses one value and leaves whatever follows it unread.
        in >> doc;
    } catch (const nlohmann::json::exception& e) {
        SPDLOG_WARN("{}: parse error reading '{}': {}", tag, pathToUtf8(file), e.what());
        return std::nullopt;
    } catch (const std::exception& e) {
        SPDLOG_WARN("{}: read error on '{}': {}", tag, pathToUtf8(file), e.what());
        return std::nullopt;
    }
    return doc;
}

bool isPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".."
        && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

fs::path makeTmpPath(const fs::path& target)
{
    return temporaryPathFor(target);
}

bool atomicWriteJson(const fs::path& target, const nlohmann::json& doc, const char* tag)
{
    std::string text;
    try {
        text = doc.dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception& e) {
        SPDLOG_ERROR("{}: cannot serialise the index for '{}': {}", tag, pathToUtf8(target), e.what());
        return false;
    }
    const fs::path tmp = makeTmpPath(target);
    std::error_code ec;
    {
        std::ofstream out(tmp, std::ios::out | std::ios::binary | std::ios::trunc);
        if (!out.is_open()) {
            SPDLOG_ERROR("{}: failed to open tmp '{}' for '{}'", tag, pathToUtf8(tmp), pathToUtf8(target));
            return false;
        }
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        if (!out.good()) {
            SPDLOG_ERROR("{}: stream went bad while writing '{}'", tag, pathToUtf8(tmp));
            out.close();
            fs::remove(tmp, ec);
            return false;
        }
    }
    fs::rename(tmp, target, ec);
    if (ec) {
        SPDLOG_ERROR("{}: rename '{}' -> '{}' failed: {}", tag, pathToUtf8(tmp), pathToUtf8(target), ec.message());
        std::error_code ignored;
        fs::remove(tmp, ignored);
        return false;
    }
    return true;
}

} // namespace kx::proxy
