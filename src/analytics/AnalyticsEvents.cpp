#include "analytics/AnalyticsEvents.h"

#include <mutex>

namespace kx::analytics {

namespace {

struct SinkSlot {
    std::mutex mutex;
    EventSink sink;
};

SinkSlot& slot()
{
    static SinkSlot s;
    return s;
}

std::string text(const char* value)
{
    return value ? std::string(value) : std::string();
}

const char* flag(bool value)
{
    return value ? "true" : "false";
}

} // namespace

void setEventSink(EventSink sink)
{
    std::lock_guard lock(slot().mutex);
    slot().sink = std::move(sink);
}

void logEvent(const char* name, TextParams texts, IntParams integers)
{
    if (!name || !*name)
        return;
    PendingEvent event { name, std::move(texts), std::move(integers) };
    EventSink sink;
    {
        std::lock_guard lock(slot().mutex);
        sink = slot().sink;
    }
    if (!sink)
        return;
    try {
        sink(std::move(event));
    } catch (...) {
        // Reporting usage never disturbs the caller.
    }
}

void logEvent(const char* name, TextParams texts)
{
    logEvent(name, std::move(texts), {});
}

void logEvent(const char* name)
{
    logEvent(name, {}, {});
}

void logAutoCaptionStart(const char* language, const char* engineType, const char* toLanguage, bool bilingual)
{
    logEvent("auto_caption_start",
        { { "language", text(language) }, { "engine_type", text(engineType) }, { "to_language", text(toLanguage) },
            { "bilingual", flag(bilingual) } });
}

void logCaptionAdd(const char* source)
{
    logEvent("caption_add", { { "source", text(source) } });
}

void logClipScaleMode(const char* mode)
{
    logEvent("clip_scale_mode", { { "mode", text(mode) } });
}

void logClipTrim(const char* mode)
{
    logEvent("clip_trim", { { "mode", text(mode) } });
}

void logCoverSet(const char* source)
{
    logEvent("cover_set", { { "source", text(source) } });
}

void logKxAppCrash(const CrashInfo& info)
{
    logEvent("kx_app_crash",
        { { "exception_code", text(info.exceptionCode) }, { "exception_addr", text(info.exceptionAddr) },
            { "crash_type", info.crashType ? std::string(info.crashType) : std::string("seh") },
            { "message", text(info.message) } });
}

void logEditorPrefsSnapshot(const EditorPrefsSnapshot& prefs)
{
    logEvent("editor_prefs_snapshot",
        { { "main_track_mode", text(prefs.mainTrackMode) }, { "track_linkage", text(prefs.trackLinkage) },
            { "object_snapping", text(prefs.objectSnapping) },
            { "audio_engine_enabled", text(prefs.audioEngineEnabled) } },
        { { "preview_fps", prefs.previewFps } });
}

void logExportStart(std::int32_t width, std::int32_t height, float fps, std::int32_t bitrateKbps, bool audioOnly,
    const char* fitMode, const char* colorSpace)
{
    // The frame rate travels in thousandths, truncated towards zero; multiplied in single
    // precision like the argument, so that 29.97 gives 29970.
    const auto fpsMilli = static_cast<std::int64_t>(fps * 1000.0f);
    logEvent("export_start",
        { { "audio_only", flag(audioOnly) }, { "fit_mode", text(fitMode) }, { "color_space", text(colorSpace) } },
        { { "width", width }, { "height", height }, { "fps", fpsMilli }, { "bitrate_kbps", bitrateKbps } });
}

void logExportComplete(std::int64_t durationMs, const char* colorSpace)
{
    logEvent("export_complete", { { "color_space", text(colorSpace) } }, { { "duration_ms", durationMs } });
}

void logExportFail(std::int32_t resultCode, const char* colorSpace)
{
    logEvent("export_fail", { { "color_space", text(colorSpace) }, { "error_code", std::to_string(resultCode) } });
}

void logGpuLimitSupport(const char* gpuType)
{
    logEvent("gpu_limit_support", { { "gpu_type", text(gpuType) } });
}

void logGpuNotSupport(const char* gpuType)
{
    logEvent("gpu_not_support", { { "gpu_type", text(gpuType) } });
}

void logImportMedia(const char* mediaType, const char* trackKind, const char* fileExt)
{
    logEvent("import_media",
        { { "media_type", text(mediaType) }, { "track_kind", text(trackKind) }, { "file_ext", text(fileExt) } });
}

void logImportMediaDrag(const char* mediaType, const char* fileExt, const char* rangeMode)
{
    logEvent("import_media_drag",
        { { "media_type", text(mediaType) }, { "file_ext", text(fileExt) }, { "range_mode", text(rangeMode) } });
}

void logLaunchByFile(const char* fileExt)
{
    logEvent("launch_by_file", { { "file_ext", text(fileExt) } });
}

void logLogout(const char* reason)
{
    logEvent("logout", { { "reason", text(reason) } });
}

void logProjectCreate(const char* entrySource)
{
    logEvent("project_create", { { "entry_source", text(entrySource) } });
}

void logProjectDelete(const char* mode)
{
    logEvent("project_delete", { { "mode", text(mode) } });
}

void logProjectOpen(const char* entrySource, bool isFirstOpen)
{
    logEvent("project_open", { { "entry_source", text(entrySource) }, { "is_first_open", flag(isFirstOpen) } });
}

void logProjectReceive(const char* fileExt)
{
    logEvent("project_receive", { { "file_ext", text(fileExt) } });
}

void logResponseSignatureFail(const char* endpoint, const char* reason)
{
    logEvent("response_signature_fail", { { "endpoint", text(endpoint) }, { "reason", text(reason) } });
}

void logTrackAdd(const char* trackType)
{
    logEvent("track_add", { { "track_type", text(trackType) } });
}

void logTrackRemove(const char* trackType)
{
    logEvent("track_remove", { { "track_type", text(trackType) } });
}

void logUpdateAvailable(const char* version)
{
    logEvent("update_available", { { "version", text(version) } });
}

void logKxImportFail(std::int32_t errorCode)
{
    logEvent("kx_import_fail", {}, { { "error_code", errorCode } });
}

#define KX_ANALYTICS_PLAIN_EVENT(function, eventName)                                                                  \
    void function()                                                                                                    \
    {                                                                                                                  \
        logEvent(eventName);                                                                                           \
    }

KX_ANALYTICS_PLAIN_EVENT(logAppOpen, "app_open")
KX_ANALYTICS_PLAIN_EVENT(logClipConvertMain, "clip_convert_main")
KX_ANALYTICS_PLAIN_EVENT(logClipConvertPip, "clip_convert_pip")
KX_ANALYTICS_PLAIN_EVENT(logClipDelete, "clip_delete")
KX_ANALYTICS_PLAIN_EVENT(logClipDuplicate, "clip_duplicate")
KX_ANALYTICS_PLAIN_EVENT(logClipFlip, "clip_flip")
KX_ANALYTICS_PLAIN_EVENT(logClipFreeze, "clip_freeze")
KX_ANALYTICS_PLAIN_EVENT(logClipMirror, "clip_mirror")
KX_ANALYTICS_PLAIN_EVENT(logClipMove, "clip_move")
KX_ANALYTICS_PLAIN_EVENT(logClipReverse, "clip_reverse")
KX_ANALYTICS_PLAIN_EVENT(logClipRotate, "clip_rotate")
KX_ANALYTICS_PLAIN_EVENT(logClipSplit, "clip_split")
KX_ANALYTICS_PLAIN_EVENT(logCoverReset, "cover_reset")
KX_ANALYTICS_PLAIN_EVENT(logExportCancel, "export_cancel")
KX_ANALYTICS_PLAIN_EVENT(logExtractAudio, "extract_audio")
KX_ANALYTICS_PLAIN_EVENT(logLogin, "login")
KX_ANALYTICS_PLAIN_EVENT(logProjectDuplicate, "project_duplicate")
KX_ANALYTICS_PLAIN_EVENT(logProjectRename, "project_rename")
KX_ANALYTICS_PLAIN_EVENT(logProjectRestore, "project_restore")
KX_ANALYTICS_PLAIN_EVENT(logProjectSave, "project_save")
KX_ANALYTICS_PLAIN_EVENT(logRedo, "redo")
KX_ANALYTICS_PLAIN_EVENT(logUndo, "undo")
KX_ANALYTICS_PLAIN_EVENT(logUpdateInstall, "update_install")
KX_ANALYTICS_PLAIN_EVENT(logUpdateSkip, "update_skip")
KX_ANALYTICS_PLAIN_EVENT(logKxExportStart, "kx_export_start")
KX_ANALYTICS_PLAIN_EVENT(logKxExportComplete, "kx_export_complete")
KX_ANALYTICS_PLAIN_EVENT(logKxExportCancel, "kx_export_cancel")
KX_ANALYTICS_PLAIN_EVENT(logKxImportStart, "kx_import_start")
KX_ANALYTICS_PLAIN_EVENT(logKxImportComplete, "kx_import_complete")
KX_ANALYTICS_PLAIN_EVENT(logKxImportCancel, "kx_import_cancel")

#undef KX_ANALYTICS_PLAIN_EVENT

} // namespace kx::analytics
