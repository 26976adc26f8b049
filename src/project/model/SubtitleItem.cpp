#include "project/model/SubtitleItem.h"
#include "utils/json/JsonFile.h"

#include <QString>

#include <nlohmann/json.hpp>

namespace kx {

namespace {

QString trimmed(const std::string& text)
{
    return QString::fromStdString(text).trimmed();
}

// The "prompt" of the task parameters kept in the speech record's result information.
std::string promptOf(const TtsInfo& tts)
{
    if (tts.resultInfo.empty()) {
        return {};
    }
    const nlohmann::json info = parseJsonOrDiscarded(tts.resultInfo);
    if (!info.is_object()) {
        return {};
    }
    const auto params = info.find("params");
    if (params == info.end() || !params->is_object()) {
        return {};
    }
    const auto prompt = params->find("prompt");
    if (prompt == params->end() || !prompt->is_string()) {
        return {};
    }
    return prompt->get<std::string>();
}

} // namespace

bool SubtitleItem::isSpeechOutOfSync() const
{
    if (!ttsInfo || ttsInfo->audioFilePath.empty()) {
        return false;
    }
    const QString source = trimmed(ttsInfo->sourceText.empty() ? promptOf(*ttsInfo) : ttsInfo->sourceText);
    return !source.isEmpty() && source != trimmed(content);
}

SubtitleStyleData SubtitleStyleData::fromItem(const SubtitleItem& item)
{
    SubtitleStyleData s;
    s.fontFamily = item.fontFamily;
    s.fontStyle = item.fontStyle;
    s.fontPointSize = item.fontPointSize;
    s.bold = item.bold;
    s.italic = item.italic;
    s.underline = item.underline;
    s.fillColor = item.fillColor;
    s.strokeColor = item.strokeColor;
    s.strokeWidth = item.strokeWidth;
    s.borderEnabled = item.borderEnabled;
    s.shadowEnabled = item.shadowEnabled;
    s.shadowColor = item.shadowColor;
    s.shadowBlur = item.shadowBlur;
    s.shadowOffsetX = item.shadowOffsetX;
    s.shadowOffsetY = item.shadowOffsetY;
    s.backgroundEnabled = item.backgroundEnabled;
    s.backgroundColor = item.backgroundColor;
    s.backgroundRadius = item.backgroundRadius;
    s.backgroundPaddingX = item.backgroundPaddingX;
    s.backgroundPaddingY = item.backgroundPaddingY;
    s.backgroundOffsetX = item.backgroundOffsetX;
    s.backgroundOffsetY = item.backgroundOffsetY;
    s.alignment = item.alignment;
    s.listStyle = item.listStyle;
    s.textCase = item.textCase;
    s.anchorBox = item.anchorBox;
    s.widthBehavior = item.widthBehavior;
    s.widthNorm = item.widthNorm;
    s.letterSpacing = item.letterSpacing;
    s.lineHeight = item.lineHeight;
    return s;
}

void SubtitleStyleData::applyTo(SubtitleItem& item) const
{
    item.fontFamily = fontFamily;
    item.fontStyle = fontStyle;
    item.fontPointSize = fontPointSize;
    item.bold = bold;
    item.italic = italic;
    item.underline = underline;
    item.fillColor = fillColor;
    item.strokeColor = strokeColor;
    item.strokeWidth = strokeWidth;
    item.borderEnabled = borderEnabled;
    item.shadowEnabled = shadowEnabled;
    item.shadowColor = shadowColor;
    item.shadowBlur = shadowBlur;
    item.shadowOffsetX = shadowOffsetX;
    item.shadowOffsetY = shadowOffsetY;
    item.backgroundEnabled = backgroundEnabled;
    item.backgroundColor = backgroundColor;
    item.backgroundRadius = backgroundRadius;
    item.backgroundPaddingX = backgroundPaddingX;
    item.backgroundPaddingY = backgroundPaddingY;
    item.backgroundOffsetX = backgroundOffsetX;
    item.backgroundOffsetY = backgroundOffsetY;
    item.alignment = alignment;
    item.listStyle = listStyle;
    item.textCase = textCase;
    item.anchorBox = anchorBox;
    item.widthBehavior = widthBehavior;
    item.widthNorm = widthNorm;
    item.letterSpacing = letterSpacing;
    item.lineHeight = lineHeight;
}

} // namespace kx
