// Writes the media library's built-in colour blocks as opaque 8-bit RGBA PNG files into the folder
// given as the only argument. Run at build time; the program stages them as builtinassets/Photo.
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

namespace {

struct Block {
    const char* name;
    int size;
    QRgb color; // the checkerboard's light square for clear.png
};

constexpr Block kBlocks[] = {
    { "green.png", 100, 0xFF02CC21 },
    { "red.png", 100, 0xFFE93423 },
    { "navy.png", 100, 0xFF3B4B7C },
    { "sky_blue.png", 100, 0xFF89D0F0 },
    { "purple.png", 100, 0xFFBCA4DE },
    { "yellow.png", 100, 0xFFF8D875 },
    { "sage_green.png", 100, 0xFFBDD0BA },
    { "clear.png", 270, 0xFF2F2F2F },
    { "white.png", 270, 0xFFFFFFFF },
    { "black.png", 270, 0xFF000000 },
};

QImage makeBlock(const Block& block)
{
    QImage image(block.size, block.size, QImage::Format_RGBA8888);
    image.fill(QColor::fromRgba(block.color));
    if (QLatin1String(block.name) == QLatin1String("clear.png")) {
        // 9 x 9 squares of 30 px, the light one in the corners, alternating with black.
        QPainter painter(&image);
        for (int row = 0; row < 9; ++row) {
            for (int col = 0; col < 9; ++col) {
                if ((row + col) % 2 != 0)
                    painter.fillRect(col * 30, row * 30, 30, 30, QColor(0, 0, 0));
            }
        }
    }
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    for (const Block& block : kBlocks) {
        const QString path = dir + QLatin1Char('/') + QLatin1String(block.name);
        if (!makeBlock(block).save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
