#include "service/elements/FlowFrame.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <spdlog/spdlog.h>

namespace kx {

namespace {

// Fixed notation with 4 decimals, trailing zeros and a trailing point dropped.
QString numberText(double v)
{
    QString s = QString::number(v, 'f', 4);
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

QString svgRoot(double width, double height, const QString& body)
{
    const QString w = numberText(width);
    const QString h = numberText(height);
    return QStringLiteral("<svg width=\"") + w + QStringLiteral("\" height=\"") + h
        + QStringLiteral("\" viewBox=\"0 0 ") + w + QLatin1Char(' ') + h
        + QStringLiteral("\" fill=\"none\" xmlns=\"http://www.w3.org/2000/svg\">") + body + QStringLiteral("</svg>\n");
}

struct ViewBox {
    double x = 0, y = 0, w = 0, h = 0;
};

std::optional<ViewBox> svgViewBox(const QString& svg)
{
    static const QRegularExpression viewBoxRx(
        QStringLiteral(R"(viewBox\s*=\s*"\s*([-\d.eE]+)[,\s]+([-\d.eE]+)[,\s]+([-\d.eE]+)[,\s]+([-\d.eE]+)\s*")"));
    static const QRegularExpression widthRx(QStringLiteral(R"(\bwidth\s*=\s*"([\d.eE]+))"));
    static const QRegularExpression heightRx(QStringLiteral(R"(\bheight\s*=\s*"([\d.eE]+))"));
    if (const auto m = viewBoxRx.match(svg); m.hasMatch())
        return ViewBox { m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
            m.captured(4).toDouble() };
    const auto w = widthRx.match(svg);
    const auto h = heightRx.match(svg);
    if (w.hasMatch() && h.hasMatch())
        return ViewBox { 0, 0, w.captured(1).toDouble(), h.captured(1).toDouble() };
    return std::nullopt;
}

QString svgInnerBody(const QString& svg)
{
    const auto open = svg.indexOf(QLatin1String("<svg"));
    if (open < 0)
        return {};
    const auto gt = svg.indexOf(QLatin1Char('>'), open);
    const auto close = svg.lastIndexOf(QLatin1String("</svg"));
    if (gt < 0 || close < 0 || gt >= close)
        return {};
    return svg.mid(gt + 1, close - gt - 1);
}

} // namespace

std::optional<FlowFrameManifest> parseFlowFrameManifest(const QByteArray& bytes)
{
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject root = doc.object();
    FlowFrameManifest m;
    m.width = root.value(QLatin1String("width")).toDouble(0);
    m.height = root.value(QLatin1String("height")).toDouble(0);
    // Negated comparison so that NaN counts as unusable too.
    if (!(m.width > 0) || !(m.height > 0))
        return std::nullopt;
    for (const QJsonValue& v : root.value(QLatin1String("elements")).toArray()) {
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        const int type = o.value(QLatin1String("type")).toInt(-1);
        if (type < 0 || type > 4) {
            spdlog::warn("elements: mockup element type {} is not modelled, skipping it", type);
            continue;
        }
        FlowFrameElement e;
        e.type = type;
        e.uuid = o.value(QLatin1String("uuid")).toString();
        e.centerX = o.value(QLatin1String("centerX")).toDouble(0);
        e.centerY = o.value(QLatin1String("centerY")).toDouble(0);
        e.width = o.value(QLatin1String("width")).toDouble(0);
        e.height = o.value(QLatin1String("height")).toDouble(0);
        e.radians = o.value(QLatin1String("radians")).toDouble(0);
        e.svg = o.value(QLatin1String("svg")).toString();
        e.src = o.value(QLatin1String("src")).toString();
        m.elements.push_back(std::move(e));
    }
    if (m.elements.empty())
        return std::nullopt;
    return m;
}

QString flowFrameMaskSvg(const FlowFrameManifest& manifest)
{
    if (!(manifest.width > 0) || !(manifest.height > 0) || manifest.elements.empty())
        return {};
    QString body;
    for (const FlowFrameElement& e : manifest.elements) {
        if ((e.type != 0 && e.type != 4) || e.svg.isEmpty() || !(e.width > 0) || !(e.height > 0))
            continue;
        const QString inner = svgInnerBody(e.svg);
        const auto box = svgViewBox(e.svg);
        if (inner.isEmpty() || !box || !(box->w > 0) || !(box->h > 0)) {
            spdlog::warn("elements: mockup mask element '{}' has no usable svg body or viewBox", e.uuid.toStdString());
            continue;
        }
        body += QStringLiteral("<g transform=\"translate(") + numberText(e.centerX - e.width / 2) + QLatin1Char(',')
            + numberText(e.centerY - e.height / 2) + QStringLiteral(") scale(") + numberText(e.width / box->w)
            + QLatin1Char(',') + numberText(e.height / box->h) + QStringLiteral(") translate(") + numberText(-box->x)
            + QLatin1Char(',') + numberText(-box->y) + QStringLiteral(")\">") + inner + QStringLiteral("</g>");
    }
    if (body.isEmpty())
        return {};
    return svgRoot(manifest.width, manifest.height, body);
}

QString elementsLocalSuffix(const ElementsMaterial& material)
{
    const QString s = material.suffix.toLower();
    return s == QLatin1String("flowsvg") ? QStringLiteral("svg") : s;
}

bool elementsAssetNeedsDecryption(const ElementsMaterial& material)
{
    const QString s = material.suffix.toLower();
    return s == QLatin1String("svg") || s == QLatin1String("flowsvg") || s == QLatin1String("flowframe");
}

} // namespace kx
