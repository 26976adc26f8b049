#include "project/assets/ImportAsset.h"

#include <QUuid>

#include <spdlog/spdlog.h>
#include <xxhash.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <system_error>

namespace kx {

namespace {

constexpr std::size_t kHashChunkBytes = 1 << 20;

std::string toUtf8(const std::filesystem::path& p)
{
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

std::string toGenericUtf8(const std::filesystem::path& p)
{
    const std::u8string s = p.generic_u8string();
    return std::string(s.begin(), s.end());
}

// XXH3-64 of the file's bytes, or nothing when the file cannot be read to its end.
std::optional<XXH64_hash_t> hashFile(const std::filesystem::path& source)
{
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> state(XXH3_createState(), &XXH3_freeState);
    if (!state || XXH3_64bits_reset(state.get()) != XXH_OK) {
        return std::nullopt;
    }
    std::unique_ptr<char[]> buffer(new char[kHashChunkBytes]);
    for (;;) {
        in.read(buffer.get(), static_cast<std::streamsize>(kHashChunkBytes));
        const std::streamsize got = in.gcount();
        if (got > 0) {
            XXH3_64bits_update(state.get(), buffer.get(), static_cast<std::size_t>(got));
        }
        if (in.eof()) {
            break;
        }
        if (!in) {
            return std::nullopt; // read error (a folder, a vanished file, ...)
        }
    }
    return XXH3_64bits_digest(state.get());
}

} // namespace

std::string contentHashFileName(const std::filesystem::path& source)
{
    const std::optional<XXH64_hash_t> hash = hashFile(source);
    if (!hash) {
        return toUtf8(source.filename());
    }
    std::array<char, 17> hex {};
    std::snprintf(hex.data(), hex.size(), "%016llx", static_cast<unsigned long long>(*hash));
    return std::string(hex.data()) + toUtf8(source.extension());
}

std::string importAssetTo(const std::filesystem::path& source, const std::filesystem::path& destDir)
{
    std::error_code ec;
    std::filesystem::create_directories(destDir, ec);
    if (ec) {
        SPDLOG_ERROR("importAssetTo: create_directories('{}') failed: {}", toUtf8(destDir), ec.message());
        return {};
    }

    const std::filesystem::path target = destDir
        / std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(contentHashFileName(source).c_str())));
    const bool present = std::filesystem::exists(target, ec);
    if (ec) {
        SPDLOG_ERROR("importAssetTo: copy_file('{}' -> '{}') failed: {}", toUtf8(source), toUtf8(target), ec.message());
        return {};
    }
    if (!present) {
        // Copy under a temporary name and rename, so an interrupted copy never leaves a file under
        // the content name that later imports would take for a complete copy.
        const std::filesystem::path partial
            = target.string() + ".part-" + QUuid::createUuid().toString(QUuid::Id128).toStdString();
        std::filesystem::copy_file(source, partial, std::filesystem::copy_options::none, ec);
        if (!ec) {
            std::filesystem::rename(partial, target, ec);
        }
        if (ec) {
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            SPDLOG_ERROR(
                "importAssetTo: copy_file('{}' -> '{}') failed: {}", toUtf8(source), toUtf8(target), ec.message());
            return {};
        }
    }
    return toGenericUtf8(target);
}

} // namespace kx
