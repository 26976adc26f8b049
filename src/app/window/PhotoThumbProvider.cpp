#include "app/window/PhotoThumbProvider.h"

#include "render/photo/PhotoYuvLoader.h"
#include "render/photo/RgbaPremulImage.h"

#include <QByteArray>

namespace kx {

PhotoThumbProvider::PhotoThumbProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage PhotoThumbProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    (void)requestedSize; // the thumbnail size is fixed
    const QByteArray path = QByteArray::fromPercentEncoding(id.toUtf8());
    RgbaPremulImage decoded;
    if (!loadPhotoToRgbaPremul(path.toStdString(), &decoded, kMaxEdge)
        || !isValidRgbaBuffer(decoded.pixels, decoded.width, decoded.height))
        return {};
    const QImage wrapped(
        decoded.pixels.data(), decoded.width, decoded.height, decoded.width * 4, QImage::Format_RGBA8888_Premultiplied);
    QImage image = wrapped.copy(); // owns its pixels; the decoder's buffer goes away here
    if (size)
        *size = image.size();
    return image;
}

} // namespace kx
