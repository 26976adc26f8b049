#include "utils/crash/CrashReports.h"

#include "utils/Paths.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace kx {

namespace {

// A dump is a few hundred KiB at most (frames + memory map); larger files are not ours.
constexpr std::uintmax_t kMaxMetaBytes = 64 * 1024;

std::string readSmallFile(const fs::path& path, std::uintmax_t limit)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::string text;
    text.resize(static_cast<std::size_t>(limit));
    in.read(text.data(), static_cast<std::streamsize>(limit));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

CrashRecord parseMeta(const std::string& text)
{
    CrashRecord record;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        std::string value = line.substr(eq + 1);
        if (key == "code")
            record.exceptionCode = std::move(value);
        else if (key == "addr")
            record.exceptionAddress = std::move(value);
        else if (key == "type")
            record.crashType = std::move(value);
        else if (key == "message")
            record.message = std::move(value);
    }
    return record;
}

void appendSymbolizedFrames(const fs::path& dumpPath)
{
    constexpr std::uintmax_t kMaxDumpBytes = 8 * 1024 * 1024;
    const std::string text = readSmallFile(dumpPath, kMaxDumpBytes);
    if (text.empty() || text.find("\nsymbolized:\n") != std::string::npos)
        return;
    const std::string frames = symbolizeCrashDump(text);
    if (frames.empty())
        return;
    std::ofstream out(dumpPath, std::ios::binary | std::ios::app);
    out << "symbolized:\n" << frames;
}

} // namespace

std::vector<CrashRecord> collectUnreportedCrashes(const fs::path& crashesDir)
{
    std::vector<CrashRecord> records;
    std::error_code ec;
    if (crashesDir.empty() || !fs::is_directory(crashesDir, ec))
        return records;

    std::vector<fs::path> dumps;
    for (fs::directory_iterator it(crashesDir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (p.extension() == ".dmp" && it->is_regular_file(ec))
            dumps.push_back(p);
    }
    std::sort(dumps.begin(), dumps.end());

    for (const fs::path& dump : dumps) {
        fs::path meta = dump;
        meta.replace_extension(".meta");
        CrashRecord record = parseMeta(readSmallFile(meta, kMaxMetaBytes));
        if (record.crashType.empty())
            record.crashType = "unknown";

        try {
            appendSymbolizedFrames(dump);
        } catch (const std::exception& e) {
            SPDLOG_WARN("collectUnreportedCrashes: could not symbolize '{}': {}", pathToUtf8(dump), e.what());
        }

        fs::path reportedDump = dump;
        reportedDump += ".reported";
        std::error_code renameError;
        fs::rename(dump, reportedDump, renameError);
        if (renameError) {
            SPDLOG_WARN(
                "collectUnreportedCrashes: cannot mark '{}' as reported: {}", pathToUtf8(dump), renameError.message());
            continue;
        }
        if (fs::exists(meta, ec)) {
            fs::path reportedMeta = dump;
            reportedMeta.replace_extension(".reported");
            fs::rename(meta, reportedMeta, renameError);
            if (renameError) {
                SPDLOG_WARN("collectUnreportedCrashes: cannot mark '{}' as reported: {}", pathToUtf8(meta),
                    renameError.message());
            }
        }
        SPDLOG_INFO("collectUnreportedCrashes: {} {} at {} ({})", record.crashType, record.exceptionCode,
            record.exceptionAddress, pathToUtf8(reportedDump.filename()));
        records.push_back(std::move(record));
    }
    return records;
}

} // namespace kx
