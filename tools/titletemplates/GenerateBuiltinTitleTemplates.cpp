// Writes the program's own small set of built-in title templates into the folder given as the
// only argument: "TitleTemplateList.json", one folder per template with its "meta.json", and a
// preview picture per template drawn with QPainter in the template's own colours. Run at build
// time; the program finds the set as builtinassets/TitleTemplates.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <vector>

namespace {

struct Title {
    const char* text;
    double pointSize;
    const char* color; // RRGGBB
    const char* stroke; // RRGGBB, "" for none
    double strokeWidth;
    int alignment; // as stored: 0 left, 1 right, 2 centre
};

struct Template {
    const char* category;
    const char* folder; // also the list path's last part
    const char* md5;
    std::vector<Title> titles;
};

const std::vector<Template> kTemplates = {
    { "Cover", "Bold_Cover", "6b1f0c4e2a7d4f3c9e8a5b2d1c0f9e01",
        { { "MY TRIP", 44, "ffffff", "000000", 3, 2 }, { "summer edition", 18, "ffd34d", "", 0, 2 } } },
    { "Cover", "Soft_Cover_v2", "6b1f0c4e2a7d4f3c9e8a5b2d1c0f9e02",
        { { "Weekend", 40, "fff4e0", "", 0, 2 } } },
    { "Title", "Headline", "6b1f0c4e2a7d4f3c9e8a5b2d1c0f9e03",
        { { "Headline", 36, "ffffff", "1e1e1e", 2, 2 } } },
    { "Title", "Left_Label", "6b1f0c4e2a7d4f3c9e8a5b2d1c0f9e04",
        { { "Chapter one", 28, "9ae6ff", "", 0, 0 } } },
    { "Subtitle", "Subtitle_Left", "00000000000000000000000000000015",
        { { "Input Title", 17, "ffffff", "000000", 1, 0 } } },
    { "Subtitle", "Boxed_Subtitle", "6b1f0c4e2a7d4f3c9e8a5b2d1c0f9e05",
        { { "Input Title", 17, "111111", "ffffff", 4, 2 } } },
};

QColor hexColor(const char* hex)
{
    return QColor(QStringLiteral("#") + QLatin1String(hex));
}

QImage preview(const Template& t)
{
    QImage image(240, 135, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x2b, 0x2b, 0x2b));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    double y = 135.0 / 2 - (t.titles.size() - 1) * 16;
    for (const Title& title : t.titles) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setBold(title.pointSize >= 30);
        font.setPixelSize(static_cast<int>(title.pointSize * 0.75));
        QPainterPath path;
        const QString text = QString::fromUtf8(title.text);
        const double width = QFontMetricsF(font).horizontalAdvance(text);
        const double x = title.alignment == 0 ? 16 : (title.alignment == 1 ? 224 - width : (240 - width) / 2);
        path.addText(QPointF(x, y + QFontMetricsF(font).ascent() / 2), font, text);
        if (title.stroke[0] != '\0' && title.strokeWidth > 0)
            painter.strokePath(path, QPen(hexColor(title.stroke), title.strokeWidth));
        painter.fillPath(path, hexColor(title.color));
        y += 32;
    }
    return image;
}

bool writeJson(const QString& path, const QJsonObject& object)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(QJsonDocument(object).toJson(QJsonDocument::Indented)) > 0;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    QJsonArray list;
    for (const Template& t : kTemplates) {
        const QString category = QLatin1String(t.category);
        const QString folder = category + QLatin1Char('/') + QLatin1String(t.folder);
        if (!QDir().mkpath(root + QLatin1Char('/') + folder)) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
            return 1;
        }
        QJsonArray titles;
        int id = 1;
        for (const Title& title : t.titles) {
            QJsonObject o { { "id", id++ }, { "text", QString::fromUtf8(title.text) }, { "fontPointSize", title.pointSize },
                { "textColorHex", QLatin1String(title.color) }, { "textColorOpacity", 1.0 },
                { "alignment", title.alignment } };
            if (title.stroke[0] != '\0') {
                o.insert("strokeColorHex", QLatin1String(title.stroke));
                o.insert("strokeWidth", title.strokeWidth);
            }
            titles.append(o);
        }
        if (!writeJson(root + QLatin1Char('/') + folder + QStringLiteral("/meta.json"),
                QJsonObject { { "name", QLatin1String(t.folder) }, { "titles", titles } })
            || !preview(t).save(root + QLatin1Char('/') + folder + QStringLiteral(".png"), "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(folder));
            return 1;
        }
        QJsonArray* items = nullptr;
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list[i].toObject().value("identityName").toString() == category) {
                QJsonObject c = list[i].toObject();
                QJsonArray a = c.value("items").toArray();
                a.append(QJsonObject { { "path", QLatin1Char('/') + folder }, { "preview", QLatin1Char('/') + folder + ".png" },
                    { "md5", QLatin1String(t.md5) } });
                c.insert("items", a);
                list[i] = c;
                items = &a;
                break;
            }
        }
        if (!items) {
            list.append(QJsonObject { { "identityName", category },
                { "items", QJsonArray { QJsonObject { { "path", QLatin1Char('/') + folder },
                               { "preview", QLatin1Char('/') + folder + ".png" }, { "md5", QLatin1String(t.md5) } } } } });
        }
    }
    if (!writeJson(root + QStringLiteral("/TitleTemplateList.json"),
            QJsonObject { { "version", 1 }, { "initialTabIndex", 0 }, { "list", list } })) {
        std::fprintf(stderr, "cannot write the list\n");
        return 1;
    }
    return 0;
}
