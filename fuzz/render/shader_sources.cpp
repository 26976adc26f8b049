// Shader source handling on arbitrary bytes: the first byte chooses between the include expander
// (text of a stage file in a scratch shader folder with one include file) and the reader of
// program binary cache files. Neither may crash, hang or read past what it was given.
#include "render/gpu/Shader.h"
#include "render/gpu/ShaderBinaryCache.h"

#include <spdlog/spdlog.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace {

struct Scratch {
    std::filesystem::path root;
    Scratch()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kx-fuzz-shader-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        std::filesystem::create_directories(root / "include");
        std::ofstream(root / "include" / "color_transfer.glsl") << "vec3 f(vec3 c) { return c; }\n#include \"x\"\n";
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
    if (size == 0)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) {
        std::istringstream in(bytes);
        const auto file = kx::readProgramBinaryFile(in);
        if (file && (file->binary.empty() || file->binary.size() > kx::kProgramBinaryMaxLength))
            std::abort();
    } else {
        const std::string out = kx::Shader::expandIncludes(bytes, scratch.root / "stage.fs");
        if (!bytes.empty() && (out.empty() || out.back() != '\n'))
            std::abort();
    }
    return 0;
}
