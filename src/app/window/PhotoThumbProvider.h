#pragma once
// "image://kxphotothumb/<encodeURIComponent(path)>": a photo file decoded by the renderer's photo
// loader, at most 256 px on its longer side whatever size QML asks for. Stateless; Qt calls it on
// its image-loading thread.
#include <QQuickImageProvider>

namespace kx {

class PhotoThumbProvider : public QQuickImageProvider {
public:
    static constexpr const char* kId = "kxphotothumb";
    static constexpr int kMaxEdge = 256;

    PhotoThumbProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

} // namespace kx
