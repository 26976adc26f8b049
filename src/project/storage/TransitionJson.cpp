#include "project/storage/TransitionJson.h"

#include "project/storage/JsonFields.h"

#include <cmath>

namespace kx {

using namespace jsonfield;

void from_json(const nlohmann::json& j, TransitionModel& t)
{
    t.type = static_cast<TransitionType>(int32Or(j, "type", toInt(TransitionType::None)));
    t.intervalUs = timeUsOr(j, "intervalUs", 0);
    t.startOffsetUs = timeUsOr(j, "startOffsetUs", 0);
    // Seconds in the file, microseconds in memory.
    t.loopLength = has(j, "loopLength") ? truncToInt64(doubleOr(j, "loopLength", 0.0) * 1000000.0 + 0.5) : 0;
    t.intensity = floatOr(j, "intensity", 1.0f);
    t.scriptUUID = stringOr(j, "scriptUUID");
}

void to_json(nlohmann::json& j, const TransitionModel& t)
{
    j = nlohmann::json::object();
    j["type"] = toInt(t.type);
    j["intervalUs"] = t.intervalUs;
    if (t.startOffsetUs != 0)
        j["startOffsetUs"] = t.startOffsetUs;
    if (t.loopLength != 0)
        j["loopLength"] = static_cast<double>(t.loopLength) / 1000000.0;
    if (differs(t.intensity, 1.0f))
        j["intensity"] = static_cast<double>(t.intensity);
    if (!t.scriptUUID.empty())
        j["scriptUUID"] = t.scriptUUID;
}

} // namespace kx
