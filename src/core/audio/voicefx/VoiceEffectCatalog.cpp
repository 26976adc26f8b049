#include "core/audio/voicefx/VoiceEffectCatalog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QString>
#include <QVariant>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <optional>

namespace kx {
namespace {

// A JSON number or boolean as a 32-bit integer: integers keep their low 32 bits, floats are
// truncated toward zero, booleans are 0 or 1; anything else gives the fallback.
std::int32_t readInt32(const QJsonValue& value, std::int32_t fallback)
{
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    if (!value.isDouble())
        return fallback;
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong || variant.typeId() == QMetaType::Int)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(variant.toLongLong())));
    const double d = std::trunc(value.toDouble());
    if (!std::isfinite(d))
        return fallback;
    // Out-of-range floats keep their low 32 bits like integers do (through a saturated 64-bit value).
    const double limited = std::clamp(d, -9.2e18, 9.2e18);
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(limited))));
}

std::string readString(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString().toStdString() : std::string();
}

// Base-10 integer at the start of the key: leading white space and a sign allowed, trailing
// characters ignored. Nothing when no digit starts it or it does not fit in 32 bits.
std::optional<std::int32_t> parseIndexKey(const QString& key)
{
    const std::string text = key.toStdString();
    std::size_t pos = 0;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    if (pos >= text.size() || !std::isdigit(static_cast<unsigned char>(text[pos])))
        return std::nullopt;
    std::int64_t magnitude = 0;
    for (; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])); ++pos) {
        magnitude = magnitude * 10 + (text[pos] - '0');
        if (magnitude > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1)
            return std::nullopt;
    }
    const std::int64_t v = negative ? -magnitude : magnitude;
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}

VoiceEffectParam readStage(const QJsonValue& value)
{
    VoiceEffectParam stage;
    if (!value.isObject())
        return stage;
    const QJsonObject object = value.toObject();
    stage.type = readInt32(object.value(QLatin1String("type")), 0);
    const QJsonValue dict = object.value(QLatin1String("valueDict"));
    if (!dict.isObject())
        return stage;
    // QJsonObject keeps its keys sorted, which for these keys is the byte-wise order of the file's keys.
    const QJsonObject values = dict.toObject();
    for (auto it = values.begin(); it != values.end(); ++it) {
        const auto index = parseIndexKey(it.key());
        if (!index)
            continue;
        const QJsonValue v = it.value();
        if (v.isBool())
            stage.values.push_back({ *index, v.toBool() ? 1.0f : 0.0f });
        else if (v.isDouble())
            stage.values.push_back({ *index, static_cast<float>(v.toDouble()) });
    }
    return stage;
}

VoiceEffectEntry readItem(const QJsonValue& value)
{
    VoiceEffectEntry entry;
    if (!value.isObject())
        return entry;
    const QJsonObject item = value.toObject();
    entry.itemId = readInt32(item.value(QLatin1String("itemID")), 0);
    entry.name = readString(item, "name");
    entry.icon = readString(item, "icon");
    const QJsonValue ratio = item.value(QLatin1String("volumeRatio"));
    if (ratio.isDouble())
        entry.volumeRatio = static_cast<float>(ratio.toDouble());
    entry.nameEn = entry.name;
    const QJsonValue nameMap = item.value(QLatin1String("nameMap"));
    if (nameMap.isObject()) {
        const QJsonValue en = nameMap.toObject().value(QLatin1String("en"));
        if (en.isString())
            entry.nameEn = en.toString().toStdString();
    }
    const QJsonValue params = item.value(QLatin1String("params"));
    if (params.isArray())
        for (const QJsonValue& stage : params.toArray())
            entry.params.push_back(readStage(stage));
    return entry;
}

} // namespace

bool VoiceEffectCatalog::load(const std::string& dirUtf8)
{
    m_entries.clear();
    m_loaded = false;

    const std::string path = dirUtf8 + "/voice_effects.json";
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        SPDLOG_WARN("VoiceEffectCatalog: file not found [{}]", path);
        return false;
    }
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        SPDLOG_WARN("VoiceEffectCatalog: JSON parse error in [{}]: {}", path, error.errorString().toStdString());
        return false;
    }
    if (!document.isArray()) {
        SPDLOG_WARN("VoiceEffectCatalog: expected top-level array in [{}]", path);
        return false;
    }
    for (const QJsonValue& group : document.array()) {
        if (!group.isObject())
            continue;
        const QJsonValue items = group.toObject().value(QLatin1String("items"));
        if (!items.isArray())
            continue;
        for (const QJsonValue& item : items.toArray())
            m_entries.push_back(readItem(item));
    }
    m_loaded = !m_entries.empty();
    SPDLOG_DEBUG("VoiceEffectCatalog: loaded {} items from [{}]", m_entries.size(), path);
    return m_loaded;
}

const VoiceEffectEntry* VoiceEffectCatalog::findById(std::int32_t itemId) const
{
    for (const auto& entry : m_entries)
        if (entry.itemId == itemId)
            return &entry;
    return nullptr;
}

std::vector<float> VoiceEffectCatalog::paramsFor(const VoiceEffectEntry& entry)
{
    std::vector<float> flat;
    if (entry.itemId <= 0 || entry.params.empty()) {
        return flat;
    }
    std::size_t length = 1;
    for (const VoiceEffectParam& stage : entry.params) {
        length += 2 + 2 * stage.values.size();
    }
    flat.reserve(length);
    flat.push_back(static_cast<float>(entry.params.size()));
    for (const VoiceEffectParam& stage : entry.params) {
        flat.push_back(static_cast<float>(stage.type));
        flat.push_back(static_cast<float>(stage.values.size()));
        for (const VoiceEffectParam::Value& pair : stage.values) {
            flat.push_back(static_cast<float>(pair.index));
            flat.push_back(pair.value);
        }
    }
    return flat;
}

} // namespace kx
