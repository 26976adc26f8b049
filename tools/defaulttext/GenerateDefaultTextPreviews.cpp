// Draws the Text tab's Default Text preview pictures, each preset's sample text in its own style,
// into the folder given as the first argument; the second argument is the display font file.
// Run at build time; the program stages them as builtinassets/DefaultText.
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

enum class Look { Plain, Subtitle, TopBottom, Underline, Hollow, Frame, LineMask, BubbleLeft, BubbleRight, Display, Location };

struct Preview {
    const char* file;
    const char* text;
    Look look;
    Qt::Alignment align;
};

constexpr int kWidth = 240;
constexpr int kHeight = 135;

const Preview kPreviews[] = {
    { "plain_text.png", "Input Title", Look::Plain, Qt::AlignCenter },
    { "subtitle_left.png", "Input Title", Look::Subtitle, Qt::AlignLeft | Qt::AlignVCenter },
    { "top_bottom_line.png", "Input Title", Look::TopBottom, Qt::AlignCenter },
    { "left_underline.png", "Input Title", Look::Underline, Qt::AlignLeft | Qt::AlignVCenter },
    { "hollow_out_text.png", "TITLE", Look::Hollow, Qt::AlignCenter },
    { "photo_frame.png", "Input Title", Look::Frame, Qt::AlignCenter },
    { "line_mask.png", "Input Title", Look::LineMask, Qt::AlignCenter },
    { "left_bubble.png", "Input Title", Look::BubbleLeft, Qt::AlignCenter },
    { "right_bubble.png", "Input Title", Look::BubbleRight, Qt::AlignCenter },
    { "time_horzontal.png", "12:30", Look::Display, Qt::AlignLeft | Qt::AlignVCenter },
    { "time_vertical.png", "12\n30", Look::Display, Qt::AlignCenter },
    { "date_vertical.png", "12\n18", Look::Display, Qt::AlignCenter },
    { "date_horzontal.png", "2026.12.18", Look::Display, Qt::AlignLeft | Qt::AlignVCenter },
    { "location_horzontal.png", "Location", Look::Location, Qt::AlignLeft | Qt::AlignVCenter },
    { "location_vertical.png", "Location", Look::Location, Qt::AlignCenter },
};

QImage draw(const Preview& p, const QString& displayFamily)
{
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x2b, 0x2b, 0x2b));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(22);
    if (p.look == Look::Display && !displayFamily.isEmpty()) {
        font = QFont(displayFamily);
        font.setPixelSize(p.align == Qt::AlignCenter ? 40 : 34);
    }
    if (p.look == Look::Hollow)
        font.setBold(true), font.setPixelSize(40);
    if (p.look == Look::Underline)
        font.setUnderline(true);
    painter.setFont(font);
    const QRect box = image.rect().adjusted(18, 12, -18, -12);
    const QString text = QString::fromUtf8(p.text);
    const QRect textRect = painter.boundingRect(box, static_cast<int>(p.align), text);
    QColor ink(Qt::white);
    switch (p.look) {
    case Look::TopBottom:
        painter.fillRect(textRect.left(), textRect.top() - 6, textRect.width(), 2, Qt::white);
        painter.fillRect(textRect.left(), textRect.bottom() + 5, textRect.width(), 2, Qt::white);
        break;
    case Look::Hollow: {
        painter.fillRect(textRect.adjusted(-10, -6, 10, 6), Qt::white);
        ink = Qt::black;
        break;
    }
    case Look::Frame:
        painter.fillRect(textRect.adjusted(-16, -14, 16, 14), Qt::white);
        painter.fillRect(textRect.adjusted(-10, -8, 10, 8), QColor(0x2b, 0x2b, 0x2b));
        break;
    case Look::LineMask:
        painter.fillRect(textRect.left(), textRect.center().y() + 8, textRect.width(), 6, QColor(255, 255, 255, 90));
        break;
    case Look::BubbleLeft:
    case Look::BubbleRight: {
        QPainterPath bubble;
        bubble.addRoundedRect(textRect.adjusted(-14, -10, 14, 10), 18, 18);
        const int tipX = p.look == Look::BubbleLeft ? textRect.left() : textRect.right();
        QPolygonF tip;
        tip << QPointF(tipX - 6, textRect.bottom() + 6) << QPointF(tipX + 6, textRect.bottom() + 6)
            << QPointF(tipX, textRect.bottom() + 18);
        painter.fillPath(bubble, Qt::white);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawPolygon(tip);
        ink = Qt::black;
        break;
    }
    case Look::Location: {
        QPainterPath pin;
        const QPointF c(textRect.left() - 12, textRect.center().y() - 3);
        pin.addEllipse(c, 6, 6);
        painter.fillPath(pin, Qt::white);
        break;
    }
    default:
        break;
    }
    painter.setPen(ink);
    painter.drawText(box, static_cast<int>(p.align), text);
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <output folder> <display font file>\n", argv[0]);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    QString displayFamily;
    const int id = QFontDatabase::addApplicationFont(QString::fromLocal8Bit(argv[2]));
    if (id >= 0 && !QFontDatabase::applicationFontFamilies(id).isEmpty())
        displayFamily = QFontDatabase::applicationFontFamilies(id).constFirst();
    for (const Preview& p : kPreviews) {
        const QString path = dir + QLatin1Char('/') + QLatin1String(p.file);
        if (!draw(p, displayFamily).save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
