#include "project/storage/MusicItemJson.h"
#include "utils/json/JsonFile.h"

#include "project/storage/JsonFields.h"
#include "project/storage/KeyframeJson.h"
#include "project/storage/SliceMediaJson.h"
#include "utils/json/OpaqueBlob.h"

#include <array>

namespace kx {

using namespace jsonfield;

bool isTtsPayloadKey(std::string_view key)
{
    return key == "params" || key == "modelInfo" || key == "inputFiles" || key == "disabledEditFeatures";
}

// ---- Music item ----

void from_json(const nlohmann::json& j, MusicItem& m)
{
    m.uuid = stringOr(j, "uuid");
    m.mType = int32Or(j, "mType", 0);
    m.startTimeUs = timeUsOr(j, "startTimeUs", 0);
    m.beginUs = timeUsOr(j, "beginUs", 0);
    m.sliceDurationUs = timeUsOr(j, "sliceDurationUs", 0);
    m.durationUs = timeUsOr(j, "durationUs", 0);
    m.laneIndex = int32Or(j, "laneIndex", 0);
    m.lanePinned = boolOr(j, "lanePinned", false);
    m.volume = doubleOr(j, "volume", 1.0);
    m.speed = speedOr(j, "speed", 1.0);
    m.hasFadeIn = boolOr(j, "hasFadeIn", false);
    m.hasFadeOut = boolOr(j, "hasFadeOut", false);
    m.fadeInDurationUs = timeUsOr(j, "fadeInDurationUs", 0);
    m.fadeOutDurationUs = timeUsOr(j, "fadeOutDurationUs", 0);
    m.denoiseEnabled = boolOr(j, "denoiseEnabled", false);
    m.denoiseLevel = int32Or(j, "denoiseLevel", 1);
    m.mZOrder = int32Or(j, "mZOrder", 0);
    m.name = stringOr(j, "name");
    m.path = resolveStoredProjectPath(stringOr(j, "path"));
    m.packId = stringOr(j, "packId");
    m.packItemId = stringOr(j, "packItemId");
    m.assetIdentifier = stringOr(j, "assetIdentifier");
    m.locked = boolOr(j, "locked", false);
    if (const Json* context = member(j, "keyframeContext"))
        from_json(*context, m.keyframeContext);
    m.isMuted = boolOr(j, "isMuted", false);
    m.isAutoBeatsEnabled = boolOr(j, "isAutoBeatsEnabled", false);
    m.autoBeatsIntensity = int32Or(j, "autoBeatsIntensity", 0);
    m.isVisibleComponent = boolOr(j, "isVisibleComponent", false);
    m.voiceChangeParams.reset();
    if (const Json* voice = member(j, "voiceChangeParams"); voice && voice->is_object()) {
        VoiceChangeParams v;
        from_json(*voice, v);
        m.voiceChangeParams = std::move(v);
    }
    m.voiceEffect = int32Or(j, "voiceEffect", 0);
    m.subtype = int32Or(j, "subtype", -1);
    readOpaqueBlob(m.subArray, j, "subArray");
}

void to_json(nlohmann::json& j, const MusicItem& m)
{
    j = nlohmann::json::object();
    j["uuid"] = m.uuid;
    j["mType"] = m.mType;
    j["startTimeUs"] = m.startTimeUs;
    j["beginUs"] = m.beginUs;
    j["sliceDurationUs"] = m.sliceDurationUs;
    j["durationUs"] = m.durationUs;
    j["laneIndex"] = m.laneIndex;
    j["lanePinned"] = m.lanePinned;
    j["volume"] = m.volume;
    j["speed"] = m.speed;
    j["hasFadeIn"] = m.hasFadeIn;
    j["hasFadeOut"] = m.hasFadeOut;
    j["fadeInDurationUs"] = m.fadeInDurationUs;
    j["fadeOutDurationUs"] = m.fadeOutDurationUs;
    j["denoiseEnabled"] = m.denoiseEnabled;
    j["denoiseLevel"] = m.denoiseLevel;
    j["mZOrder"] = m.mZOrder;
    j["name"] = m.name;
    j["path"] = storableProjectPath(m.path);
    j["packId"] = m.packId;
    j["packItemId"] = m.packItemId;
    j["assetIdentifier"] = m.assetIdentifier;
    j["locked"] = m.locked;
    if (!m.keyframeContext.isEmpty())
        j["keyframeContext"] = m.keyframeContext;
    if (m.isMuted)
        j["isMuted"] = true;
    if (m.isAutoBeatsEnabled)
        j["isAutoBeatsEnabled"] = true;
    if (m.autoBeatsIntensity != 0)
        j["autoBeatsIntensity"] = m.autoBeatsIntensity;
    if (m.isVisibleComponent)
        j["isVisibleComponent"] = true;
    if (m.voiceChangeParams)
        j["voiceChangeParams"] = *m.voiceChangeParams;
    if (m.voiceEffect != 0)
        j["voiceEffect"] = m.voiceEffect;
    if (m.subtype >= 0)
        j["subtype"] = m.subtype;
    writeOpaqueBlob(j, "subArray", m.subArray);
}

// ---- Voice change ----

void from_json(const nlohmann::json& j, VoiceChangeParams& v)
{
    v.voiceId = stringOr(j, "voiceId");
    v.voiceName = stringOr(j, "voiceName");
    v.audioPath = resolveStoredProjectPath(stringOr(j, "audioPath"));
    v.originalRangeStartUs = timeUsOr(j, "originalRangeStartUs", 0);
    v.originalRangeDurationUs = timeUsOr(j, "originalRangeDurationUs", 0);
}

void to_json(nlohmann::json& j, const VoiceChangeParams& v)
{
    j = nlohmann::json::object();
    j["voiceId"] = v.voiceId;
    if (!v.voiceName.empty())
        j["voiceName"] = v.voiceName;
    j["audioPath"] = storableProjectPath(v.audioPath);
    j["originalRangeStartUs"] = v.originalRangeStartUs;
    j["originalRangeDurationUs"] = v.originalRangeDurationUs;
}

// ---- Text to speech ----

namespace {

constexpr std::array<std::string_view, 10> kTtsKnownKeys { "uuid", "sessionID", "audioFilePath", "start", "length",
    "speed", "voiceId", "voiceName", "sourceText", "aiResultInfo" };

bool isTtsKnownKey(std::string_view key)
{
    for (const std::string_view k : kTtsKnownKeys) {
        if (k == key)
            return true;
    }
    return false;
}

std::string lenientString(const Json& j, std::string_view key)
{
    const Json* v = member(j, key);
    return (v && v->is_string()) ? v->get<std::string>() : std::string();
}

double lenientNumber(const Json& j, std::string_view key, double fallback)
{
    const Json* v = member(j, key);
    return (v && v->is_number()) ? v->get<double>() : fallback;
}

} // namespace

void from_json(const nlohmann::json& j, TtsInfo& t)
{
    t = TtsInfo {};
    t.uuid = lenientString(j, "uuid");
    t.sessionID = lenientString(j, "sessionID");
    t.audioFilePath = lenientString(j, "audioFilePath");
    t.start = clampFinite(lenientNumber(j, "start", 0.0), kMaxDocumentSeconds, 0.0);
    t.length = clampFinite(lenientNumber(j, "length", 0.0), kMaxDocumentSeconds, 0.0);
    t.speed = clampFinite(lenientNumber(j, "speed", 1.0), kMaxDocumentSpeed, 1.0);
    t.voiceId = lenientString(j, "voiceId");
    t.voiceName = lenientString(j, "voiceName");
    t.sourceText = lenientString(j, "sourceText");
    if (!j.is_object())
        return;

    Json result = Json::object();
    if (const Json* info = member(j, "aiResultInfo"); info && info->is_object())
        result = *info;
    Json extras = Json::object();
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (isTtsPayloadKey(it.key()))
            result[it.key()] = it.value();
        else if (!isTtsKnownKey(it.key()))
            extras[it.key()] = it.value();
    }
    if (!result.empty())
        t.resultInfo = compactText(result);
    if (!extras.empty())
        t.extras = compactText(extras);
}

void to_json(nlohmann::json& j, const TtsInfo& t)
{
    Json out = parseJsonOrDiscarded(t.extras);
    if (!out.is_object())
        out = Json::object();
    if (!t.uuid.empty())
        out["uuid"] = t.uuid;
    out["sessionID"] = t.sessionID;
    out["audioFilePath"] = t.audioFilePath;
    out["start"] = t.start;
    out["length"] = t.length;
    out["speed"] = t.speed;
    if (!t.voiceId.empty())
        out["voiceId"] = t.voiceId;
    if (!t.voiceName.empty())
        out["voiceName"] = t.voiceName;
    if (!t.sourceText.empty())
        out["sourceText"] = t.sourceText;
    const Json result = parseJsonOrDiscarded(t.resultInfo);
    if (result.is_object()) {
        for (auto it = result.begin(); it != result.end(); ++it) {
            if (isTtsPayloadKey(it.key()))
                out[it.key()] = it.value();
        }
    }
    j = std::move(out);
}

} // namespace kx
