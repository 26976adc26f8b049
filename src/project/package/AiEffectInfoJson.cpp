#include "project/package/AiEffectInfoJson.h"
#include "utils/json/JsonFile.h"

#include <string_view>

namespace kx {

namespace {

using Json = nlohmann::json;

bool isKnownKey(std::string_view key)
{
    return key == "effectID" || key == "displayName" || key == "params" || key == "componentVersion"
        || key == "localStart" || key == "length";
}

std::string stringMember(const Json& j, const char* key)
{
    const auto it = j.find(key);
    return (it != j.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

double numberMember(const Json& j, const char* key)
{
    const auto it = j.find(key);
    return (it != j.end() && it->is_number()) ? it->get<double>() : 0.0;
}

} // namespace

AiEffectInfo aiEffectInfoFromJson(const Json& j)
{
    AiEffectInfo info;
    if (!j.is_object())
        return info;
    info.effectID = stringMember(j, "effectID");
    info.displayName = stringMember(j, "displayName");
    info.componentVersion = stringMember(j, "componentVersion");
    info.localStart = numberMember(j, "localStart");
    info.length = numberMember(j, "length");

    Json side = Json::object();
    if (const auto params = j.find("params"); params != j.end() && params->is_object()) {
        for (auto it = params->begin(); it != params->end(); ++it) {
            if (it.value().is_number())
                info.params[it.key()] = it.value().get<double>();
            else
                side[it.key()] = it.value();
        }
    }
    Json extra = Json::object();
    if (!side.empty())
        extra["params"] = std::move(side);
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (!isKnownKey(it.key()))
            extra[it.key()] = it.value();
    }
    if (!extra.empty())
        info.extra = extra.dump(-1, ' ', false, Json::error_handler_t::replace);
    return info;
}

Json aiEffectInfoToJson(const AiEffectInfo& info)
{
    Json out = parseJsonOrDiscarded(info.extra);
    if (!out.is_object())
        out = Json::object();
    Json params = Json::object();
    if (const auto it = out.find("params"); it != out.end()) {
        if (it->is_object())
            params = *it;
        out.erase(it);
    }
    for (const auto& [name, value] : info.params)
        params[name] = static_cast<double>(value);
    out["params"] = std::move(params);
    out["effectID"] = info.effectID;
    out["displayName"] = info.displayName;
    out["componentVersion"] = info.componentVersion;
    out["localStart"] = static_cast<double>(info.localStart);
    out["length"] = static_cast<double>(info.length);
    return out;
}

} // namespace kx
