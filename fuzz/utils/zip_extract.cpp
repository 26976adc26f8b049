// Extracts arbitrary bytes as a zip archive (password "pw") into a scratch folder: the extractor
// must never crash, hang or write outside the folder, whatever the archive holds.
#include "utils/zip/ZipExtractor.h"

#include <spdlog/spdlog.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

struct Scratch {
    std::filesystem::path root;
    Scratch()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kx-fuzz-zip-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        spdlog::set_level(spdlog::level::off);
    }
    ~Scratch()
    {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Scratch scratch;
    const auto archive = scratch.root / "in.zip";
    const auto dest = scratch.root / "box" / "dest";
    std::error_code ec;
    std::filesystem::remove_all(scratch.root / "box", ec);
    std::filesystem::create_directories(scratch.root / "box", ec);
    if (std::FILE* f = std::fopen(archive.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    kx::extractMatchingTo(archive, dest, "pw");

    // Nothing may appear beside the destination.
    for (const auto& e : std::filesystem::directory_iterator(scratch.root / "box", ec)) {
        if (e.path().filename() != "dest")
            std::abort();
    }
    kx::zipEntryRelativePath(std::string_view(reinterpret_cast<const char*>(data), size < 512 ? size : 512));
    return 0;
}
