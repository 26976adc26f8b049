// Any bytes as the documents of a project folder handed to us: the input is split at NUL bytes
// into the step, the page meta, the brief and Config.json (a missing part gets a minimal valid
// document), written into a scratch project folder and opened like the editor opens a project;
// an opened project is then laid out on the timeline and saved back. Never a crash, a hang or
// unbounded memory.
#include "project/composition/LayerBuilder.h"
#include "project/composition/TransitionWindows.h"
#include "project/project/Project.h"
#include "project/storage/ProjectFileManager.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path& scratchProject()
{
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "kx-fuzz-project-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return fs::path(pattern);
    }();
    return dir;
}

void writeDocument(const fs::path& path, std::string_view bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = [] {
        spdlog::set_level(spdlog::level::off);
        return true;
    }();
    (void)quiet;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts;
    for (std::size_t start = 0; parts.size() < 4;) {
        const std::size_t nul = input.find('\0', start);
        parts.push_back(input.substr(start, nul == std::string_view::npos ? std::string_view::npos : nul - start));
        if (nul == std::string_view::npos)
            break;
        start = nul + 1;
    }
    const auto part = [&](std::size_t i, std::string_view fallback) { return i < parts.size() ? parts[i] : fallback; };

    const fs::path project = scratchProject();
    std::error_code ec;
    fs::remove_all(project, ec);
    writeDocument(project / "P" / "Steps" / "1.json", part(0, "{}"));
    writeDocument(project / "P" / "meta.json", part(1, R"({"steps": ["Steps/1.json"]})"));
    writeDocument(
        project / "brief.json", part(2, R"({"latestPageLocalID": "P", "briefSteps": ["BriefSteps/1.json"]})"));
    writeDocument(project / "Config.json", part(3, R"({"maxCountInZAxis": 5})"));
    fs::create_directories(project / "BriefSteps", ec);

    kx::Project opened;
    if (!opened.open(project))
        return 0;
    const kx::PageState& page = opened.currentState();
    (void)kx::buildAllLayers(page, project);
    (void)kx::buildTransitionWindows(page);
    // Saving writes only inside the project folder, whatever the documents said.
    try {
        kx::ProjectFileManager files;
        if (files.openProject(project))
            files.saveLatestState(page, true);
    } catch (const nlohmann::json::exception&) {
        // A document of the wrong shape (the open above reported it the same way) or invalid
        // UTF-8 in a string, which refuses the save.
    }
    return 0;
}
