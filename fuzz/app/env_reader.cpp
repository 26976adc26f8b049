// Fuzzes the reader of the per-user ".env" file: any bytes must parse without crashing, the
// options read from them must be in their ranges, and what the writer makes of the result must
// read back to the same options.
#include "app/config/DebugEnvFile.h"
#include "app/config/EnvText.h"

#include <spdlog/spdlog.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    spdlog::set_level(spdlog::level::off);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The start-up reader refuses files above 1 MiB; stay well inside that.
    if (size > 64 * 1024)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QList<kx::EnvEntry> entries = kx::parseEnvText(bytes);
    for (const kx::EnvEntry& e : entries) {
        check(!e.key.isEmpty());
        check(!e.key.startsWith(QLatin1Char('#')));
        check(!e.key.contains(QLatin1Char('=')) && !e.key.contains(QLatin1Char('\n')));
        check(e.key == e.key.trimmed() && e.value == e.value.trimmed());
    }
    check(kx::parseEnvText(kx::formatEnvText({}, entries)) == entries);

    const kx::DebugEnvContents contents = kx::readDebugEnvEntries(entries, kx::DebugOptionValues {});
    const kx::DebugOptionValues& v = contents.values;
    check(v.bodyFxInferencePixels == 0 || (v.bodyFxInferencePixels >= 16384 && v.bodyFxInferencePixels <= 1048576));
    check(v.bodyFxBackbonePixels == 0 || (v.bodyFxBackbonePixels >= 4096 && v.bodyFxBackbonePixels <= 1048576));
    check(v.bodyFxInferenceStep >= 1 && v.bodyFxInferenceStep <= 4);
    check(v.bodyFxMotionPerMille >= 0 && v.bodyFxMotionPerMille <= 500);
    check(v.bodyFxExportFollowsPreview == 0 || v.bodyFxExportFollowsPreview == 1);
    check(v.bodyFxBackboneWidth == 0 || (v.bodyFxBackboneWidth >= 64 && v.bodyFxBackboneWidth <= 512));
    check(v.bodyFxMaskCacheFrames >= 1 && v.bodyFxMaskCacheFrames <= 600);
    check(v.bodyFxMinInferenceIntervalMs >= 0 && v.bodyFxMinInferenceIntervalMs <= 500);
    check(v.postFilterBetaOverride == -1.0f || (v.postFilterBetaOverride >= 0.0f && v.postFilterBetaOverride <= 0.05f));
    check(v.logLevel == "trace" || v.logLevel == "debug" || v.logLevel == "info");

    // Written and read again, the options and the foreign keys come back unchanged.
    const QByteArray rewritten = kx::formatDebugEnvFile(v, contents.unknownEntries);
    const kx::DebugEnvContents again = kx::readDebugEnvEntries(kx::parseEnvText(rewritten), kx::DebugOptionValues {});
    check(again.values == v);
    check(again.unknownEntries == contents.unknownEntries);
    return 0;
}
