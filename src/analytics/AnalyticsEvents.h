#pragma once

// The usage events the editor reports, one free function per event. Each turns its arguments
// into ordered text and integer parameters and hands them to logEvent, which passes them to the
// installed event sink; without a sink the event is dropped. Every function returns at once,
// never throws and may be called from any thread.
//
// Encoding: a null text counts as empty (an empty text parameter is left out at delivery); a
// boolean travels as the text "true" or "false"; integers travel as 64-bit integer parameters.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kx::analytics {

struct PendingEvent {
    std::string name;
    std::vector<std::pair<std::string, std::string>> texts;
    std::vector<std::pair<std::string, std::int64_t>> integers;
};

using TextParams = std::vector<std::pair<std::string, std::string>>;
using IntParams = std::vector<std::pair<std::string, std::int64_t>>;

// A null or empty name does nothing.
void logEvent(const char* name);
void logEvent(const char* name, TextParams texts);
void logEvent(const char* name, TextParams texts, IntParams integers);

// Where events go; the analytics service installs its queue here. An empty function drops them.
using EventSink = std::function<void(PendingEvent)>;
void setEventSink(EventSink sink);

struct CrashInfo {
    const char* exceptionCode = nullptr;
    const char* exceptionAddr = nullptr;
    const char* crashType = nullptr; // null: "seh"
    const char* message = nullptr;
};

struct EditorPrefsSnapshot {
    const char* mainTrackMode = nullptr;
    const char* trackLinkage = nullptr;
    const char* objectSnapping = nullptr;
    std::int32_t previewFps = 0;
    const char* audioEngineEnabled = nullptr;
};

// ---- Events with parameters ----

void logAutoCaptionStart(const char* language, const char* engineType, const char* toLanguage, bool bilingual);
void logCaptionAdd(const char* source);
void logClipScaleMode(const char* mode);
void logClipTrim(const char* mode);
void logCoverSet(const char* source);
void logKxAppCrash(const CrashInfo& info);
void logEditorPrefsSnapshot(const EditorPrefsSnapshot& prefs);
void logExportStart(std::int32_t width, std::int32_t height, float fps, std::int32_t bitrateKbps, bool audioOnly,
    const char* fitMode, const char* colorSpace);
void logExportComplete(std::int64_t durationMs, const char* colorSpace);
void logExportFail(std::int32_t resultCode, const char* colorSpace);
void logGpuLimitSupport(const char* gpuType);
void logGpuNotSupport(const char* gpuType);
void logImportMedia(const char* mediaType, const char* trackKind, const char* fileExt);
void logImportMediaDrag(const char* mediaType, const char* fileExt, const char* rangeMode);
void logLaunchByFile(const char* fileExt);
void logLogout(const char* reason);
void logProjectCreate(const char* entrySource);
void logProjectDelete(const char* mode);
void logProjectOpen(const char* entrySource, bool isFirstOpen);
void logProjectReceive(const char* fileExt);
void logResponseSignatureFail(const char* endpoint, const char* reason);
void logTrackAdd(const char* trackType);
void logTrackRemove(const char* trackType);
void logUpdateAvailable(const char* version);
void logKxImportFail(std::int32_t errorCode);

// ---- Events without parameters ----

void logAppOpen();
void logClipConvertMain();
void logClipConvertPip();
void logClipDelete();
void logClipDuplicate();
void logClipFlip();
void logClipFreeze();
void logClipMirror();
void logClipMove();
void logClipReverse();
void logClipRotate();
void logClipSplit();
void logCoverReset();
void logExportCancel();
void logExtractAudio();
void logLogin();
void logProjectDuplicate();
void logProjectRename();
void logProjectRestore();
void logProjectSave();
void logRedo();
void logUndo();
void logUpdateInstall();
void logUpdateSkip();
void logKxExportStart();
void logKxExportComplete();
void logKxExportCancel();
void logKxImportStart();
void logKxImportComplete();
void logKxImportCancel();

} // namespace kx::analytics
