#include "render/photo/SvgRecolor.h"

#include <QColor>
#include <QPainter>
#include <QStringList>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <map>

namespace kx {
namespace {

bool isColorBearingName(QStringView name)
{
    return name.compare(u"fill", Qt::CaseInsensitive) == 0 || name.compare(u"stroke", Qt::CaseInsensitive) == 0
        || name.compare(u"stop-color", Qt::CaseInsensitive) == 0;
}

bool isStyleName(QStringView name)
{
    return name.compare(u"style", Qt::CaseInsensitive) == 0;
}

void addUniqueSvgColor(SvgColorList& list, const QByteArray& key)
{
    if (key.isEmpty() || std::find(list.begin(), list.end(), key) != list.end()) {
        return;
    }
    list.push_back(key);
}

void collectStyleColors(const QString& styleValue, SvgColorList& list)
{
    const QStringList parts = styleValue.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const qsizetype colon = part.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            continue;
        }
        const QString name = part.left(colon).trimmed();
        if (isColorBearingName(name)) {
            addUniqueSvgColor(list, normalizeSvgColor(part.mid(colon + 1).trimmed()));
        }
    }
}

QByteArray keyOfRgb(int r, int g, int b)
{
    char buf[7];
    static const char* hex = "0123456789ABCDEF";
    const int c[3] = { r, g, b };
    for (int i = 0; i < 3; ++i) {
        buf[i * 2] = hex[(c[i] >> 4) & 0xF];
        buf[i * 2 + 1] = hex[c[i] & 0xF];
    }
    buf[6] = '\0';
    return QByteArray(buf, 6);
}

QString mappedValue(const QString& value, const SvgColorMap& colorMap, bool* changed)
{
    *changed = false;
    const QByteArray key = normalizeSvgColor(value);
    if (key.isEmpty()) {
        return value;
    }
    const auto it = colorMap.find(key.toStdString());
    if (it == colorMap.end()) {
        return value;
    }
    *changed = true;
    return QStringLiteral("#") + QString::fromStdString(it->second);
}

} // namespace

QByteArray normalizeSvgColor(const QString& value)
{
    const QString v = value.trimmed();
    if (v.isEmpty() || v.startsWith(QLatin1String("url("), Qt::CaseInsensitive)
        || v.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0
        || v.compare(QLatin1String("transparent"), Qt::CaseInsensitive) == 0
        || v.compare(QLatin1String("currentColor"), Qt::CaseInsensitive) == 0) {
        return {};
    }
    // "#AARRGGBB" and colour keywords as QColor reads them; alpha is dropped.
    const QColor color(v);
    if (!color.isValid()) {
        return {};
    }
    return keyOfRgb(color.red(), color.green(), color.blue());
}

SvgColorList collectSvgColors(const QByteArray& svgBytes)
{
    SvgColorList list;
    QXmlStreamReader reader(svgBytes);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            for (const QXmlStreamAttribute& attr : reader.attributes()) {
                const QStringView name = attr.qualifiedName();
                if (isColorBearingName(name)) {
                    addUniqueSvgColor(list, normalizeSvgColor(attr.value().toString()));
                } else if (isStyleName(name)) {
                    collectStyleColors(attr.value().toString(), list);
                }
            }
        }
    }
    if (reader.hasError()) {
        spdlog::warn("svg recolor: colour scan hit a parse error: {}", reader.errorString().toStdString());
    }
    return list;
}

QImage rasterizeSvgForCoverage(const QByteArray& svgBytes, int maxEdge)
{
    QSvgRenderer renderer;
    if (maxEdge < 1 || !renderer.load(svgBytes) || !renderer.isValid()) {
        spdlog::warn("svg recolor: coverage rasterise failed to parse the document");
        return {};
    }
    double w = renderer.defaultSize().width();
    double h = renderer.defaultSize().height();
    if (w <= 0) {
        w = maxEdge;
    }
    if (h <= 0) {
        h = maxEdge;
    }
    const double s = double(maxEdge) / std::max(w, h);
    const int width = std::max(1, int(w * s));
    const int height = std::max(1, int(h * s));
    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull()) {
        return {};
    }
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    renderer.render(&painter, QRectF(0, 0, width, height));
    painter.end();
    return image;
}

SvgColorList sortSvgColorsByCoverage(const SvgColorList& list, const QImage& image)
{
    std::map<QByteArray, long long> counts;
    for (const QByteArray& key : list) {
        counts[key] = 0;
    }
    if (!image.isNull()) {
        const QImage argb
            = image.format() == QImage::Format_ARGB32 ? image : image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < argb.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            for (int x = 0; x < argb.width(); ++x) {
                const QRgb px = row[x];
                if (qAlpha(px) == 0) {
                    continue;
                }
                const auto it = counts.find(keyOfRgb(qRed(px), qGreen(px), qBlue(px)));
                if (it != counts.end()) {
                    ++it->second;
                }
            }
        }
    }
    SvgColorList sorted = list;
    std::sort(sorted.begin(), sorted.end(), [&counts](const QByteArray& a, const QByteArray& b) {
        const long long ca = counts[a];
        const long long cb = counts[b];
        if (ca != cb) {
            return ca > cb;
        }
        return a < b;
    });
    return sorted;
}

SvgColorList collectSvgColorsByCoverage(const QByteArray& svgBytes)
{
    SvgColorList list = collectSvgColors(svgBytes);
    if (list.size() < 2) {
        return list;
    }
    return sortSvgColorsByCoverage(list, rasterizeSvgForCoverage(svgBytes, 128));
}

QString rewriteSvgStyle(const QString& styleValue, const SvgColorMap& colorMap)
{
    QStringList out;
    const QStringList parts = styleValue.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const qsizetype colon = part.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            continue;
        }
        const QString name = part.left(colon).trimmed();
        QString value = part.mid(colon + 1).trimmed();
        if (isColorBearingName(name)) {
            bool changed = false;
            value = mappedValue(value, colorMap, &changed);
        }
        out.push_back(name + QLatin1Char(':') + value);
    }
    return out.join(QLatin1Char(';'));
}

QByteArray applySvgColorMap(const QByteArray& svgBytes, const SvgColorMap& colorMap)
{
    if (colorMap.empty()) {
        return svgBytes;
    }
    QByteArray output;
    QXmlStreamReader reader(svgBytes);
    QXmlStreamWriter writer(&output);
    writer.setAutoFormatting(false);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.hasError()) {
            break;
        }
        if (reader.isStartElement()) {
            writer.writeStartElement(reader.namespaceUri().toString(), reader.name().toString());
            for (const QXmlStreamNamespaceDeclaration& ns : reader.namespaceDeclarations()) {
                writer.writeNamespace(ns.namespaceUri().toString(), ns.prefix().toString());
            }
            for (const QXmlStreamAttribute& attr : reader.attributes()) {
                const QString name = attr.qualifiedName().toString();
                QString value = attr.value().toString();
                if (isColorBearingName(name)) {
                    bool changed = false;
                    value = mappedValue(value, colorMap, &changed);
                } else if (isStyleName(name)) {
                    value = rewriteSvgStyle(value, colorMap);
                }
                writer.writeAttribute(name, value);
            }
        } else {
            writer.writeCurrentToken(reader);
        }
    }
    if (reader.hasError()) {
        spdlog::error("svg recolor: rewrite aborted on parse error: {}", reader.errorString().toStdString());
        return svgBytes;
    }
    return output;
}

} // namespace kx
