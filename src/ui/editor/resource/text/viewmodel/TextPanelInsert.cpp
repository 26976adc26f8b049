// Insertion of title templates and Default Text presets from the Text tab: taps, drops on the
// preview and drops on a text track, and the download that comes first for an online template.
#include "project/helpers/DateTitles.h"
#include "ui/editor/resource/text/viewmodel/TextPanelViewModel.h"
#include "utils/Paths.h"
#include "utils/i18n/I18nManager.h"

#include <QDateTime>

#include <spdlog/spdlog.h>

namespace kx::text {

void TextPanelViewModel::insertGridItem(int row)
{
    if (row < 0 || row >= static_cast<int>(m_rowKeys.size())) {
        spdlog::error("insertGridItem: row {} out of range (size {})", row, m_rowKeys.size());
        return;
    }
    const RowKey key = m_rowKeys[static_cast<std::size_t>(row)];
    if (key.styleType < 0)
        insertTemplateInternal(key.md5, false, 0.0, 0.0);
    else
        insertDefaultStyleInternal(key.styleType, false, 0.0, 0.0, QString(), -1);
}

void TextPanelViewModel::insertTemplate(const QString& md5)
{
    insertTemplateInternal(md5.toStdString(), false, 0.0, 0.0);
}

void TextPanelViewModel::insertTemplateAt(const QString& md5, double xNorm, double yNorm)
{
    insertTemplateInternal(md5.toStdString(), true, xNorm, yNorm);
}

void TextPanelViewModel::insertDefaultStyleAt(int styleType, double xNorm, double yNorm)
{
    insertDefaultStyleInternal(styleType, true, xNorm, yNorm, QString(), -1);
}

QString TextPanelViewModel::insertDefaultStyleToTrack(int styleType, const QString& trackUuid)
{
    return insertDefaultStyleInternal(styleType, false, 0.0, 0.0, trackUuid, -1);
}

QString TextPanelViewModel::insertDefaultStyleToTrackAtTime(int styleType, const QString& trackUuid, int insertionMs)
{
    const qint64 atUs = static_cast<qint64>(std::max(insertionMs, 0)) * 1000;
    return insertDefaultStyleInternal(styleType, false, 0.0, 0.0, trackUuid, atUs);
}

bool TextPanelViewModel::guard(const char* what) const
{
    if (!m_session) {
        spdlog::error("{}: no session", what);
        return false;
    }
    if (m_session->durationMs() <= 0) {
        spdlog::warn("{}: blocked, project has no media yet", what);
        return false;
    }
    return true;
}

QString TextPanelViewModel::insertDefaultStyleInternal(std::int32_t styleType, bool atPoint, double xNorm,
    double yNorm, const QString& trackUuid, qint64 insertionUs)
{
    if (!guard("insertDefaultStyle"))
        return {};
    const DefaultTextPreset* preset = nullptr;
    for (const DefaultTextPreset& p : defaultTextPresets()) {
        if (p.titleType == styleType) {
            preset = &p;
            break;
        }
    }
    if (!preset) {
        spdlog::error("insertDefaultStyle: unknown styleType {}", styleType);
        return {};
    }
    double x = preset->posXNorm;
    double y = preset->posYNorm;
    double anchorX = 0.5;
    double anchorY = 0.5;
    int gridPosition = -1;
    if (preset->gridPosition >= 0) {
        gridPosition = preset->gridPosition;
        if (gridPosition <= 8) {
            x = anchorX = (gridPosition % 3) * 0.5;
            y = anchorY = (gridPosition / 3) * 0.5;
        } else {
            x = y = anchorX = anchorY = 0.5;
        }
    }
    if (atPoint) {
        x = xNorm;
        y = yNorm;
        gridPosition = -1;
        anchorX = anchorY = 0.5;
    }
    if (!preset->templateMd5.empty()) {
        return m_session->addTitleTemplateItemToTrack(trackUuid, QString::fromStdString(preset->templateMd5),
            QString::fromStdString(preset->text), x, y, insertionUs);
    }
    TextStyleSnapshot request;
    request.fontPointSize = 17.0;
    request.titleType = 7;
    fillPresetText(*preset, insertionUs, request);
    const FontChoice font = resolvePresetFont(*preset, I18nManager::instance().language());
    if (!font.family.isEmpty())
        request.fontFamily = font.family;
    if (!font.style.isEmpty())
        request.fontStyle = font.style;
    request.fontPointSize = preset->fontPointSize;
    request.fillColor = preset->fillColor;
    request.strokeColor = preset->strokeColor;
    request.strokeWidth = preset->strokeWidth;
    request.borderEnabled = preset->borderEnabled;
    request.underline = preset->underline;
    request.alignment = preset->alignment;
    request.backgroundEnabled = preset->backgroundEnabled;
    request.backgroundColor = preset->backgroundColor;
    request.backgroundRadius = preset->backgroundRadius;
    request.backgroundPaddingX = preset->backgroundPaddingX;
    request.backgroundPaddingY = preset->backgroundPaddingY;
    request.titleType = preset->titleType;
    request.posXNorm = x;
    request.posYNorm = y;
    request.gridPosition = gridPosition;
    request.anchorPointX01 = anchorX;
    request.anchorPointY01 = anchorY;
    return m_session->addStyledTextItemToTrack(trackUuid, request, insertionUs);
}

void TextPanelViewModel::fillPresetText(
    const DefaultTextPreset& preset, qint64 insertionUs, TextStyleSnapshot& request) const
{
    const qint64 t = insertionUs >= 0 ? insertionUs : m_session->playheadMs() * 1000;
    const qint64 created = m_session->mediaCreationDateMsAt(t);
    const QDateTime moment = created > 0 ? QDateTime::fromMSecsSinceEpoch(created) : QDateTime::currentDateTime();
    const QString text = formatTitleDateTime(preset.titleType, moment, preferredUiLocale());
    if (!text.isEmpty()) {
        request.content = text;
        request.dateIntervalMs = moment.toMSecsSinceEpoch();
        return;
    }
    const QString presetText = QString::fromStdString(preset.text);
    if (presetText.startsWith(QStringLiteral("textpanel.")))
        request.placeholder = I18nManager::instance().tr(presetText, presetText);
    else
        request.placeholder = I18nManager::instance().tr(QStringLiteral("message.input_title"), presetText);
    request.content.clear();
}

void TextPanelViewModel::insertTemplateInternal(const std::string& md5, bool atPoint, double xNorm, double yNorm)
{
    if (!guard("insertTemplate"))
        return;
    TitleTemplateItem* item = findTemplate(md5);
    if (!item) {
        spdlog::error("insertTemplate: md5 '{}' not found", md5);
        return;
    }
    if (item->online && item->templateDir.empty()) {
        item->templateDir = texttpl::scanInstalledTemplates(m_client->downloadRoot(), md5);
        if (item->templateDir.empty()) {
            const auto material = m_serverMaterials.find(md5);
            if (material == m_serverMaterials.end()) {
                spdlog::error("insertTemplate: no server material for md5 '{}'", md5);
                return;
            }
            m_pendingInsertion = PendingInsertion { md5, atPoint, xNorm, yNorm };
            m_userDownloads.insert(md5);
            m_client->install(material->second, true);
            refreshRow(md5);
            return;
        }
    }
    QString text;
    double x = 0.5;
    double y = 0.5;
    if (const std::optional<TemplateTextStyle> style = m_catalogue.loadTextStyle(item->templateDir)) {
        text = QString::fromStdString(style->text);
        x = style->posXNorm;
        y = style->posYNorm;
    } else {
        spdlog::warn("insertTemplate: cannot parse template '{}', falling back to displayName",
            pathToUtf8(item->templateDir));
        text = QString::fromStdString(item->displayName);
    }
    m_session->addTitleTemplateItemToTrack(
        QString(), QString::fromStdString(md5), text, atPoint ? xNorm : x, atPoint ? yNorm : y, -1);
}

} // namespace kx::text
