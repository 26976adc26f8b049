// Screenshot comparison for the Qt Quick tests: an item's pixels, grabbed from its window, against
// a golden PNG in tests/qml/golden at 4/255 per channel. On a mismatch the actual and difference
// images are written to the working directory; KX_UPDATE_GOLDENS=1 rewrites the goldens instead.
#pragma once

#include <QObject>
#include <QRectF>
#include <QString>
#include <QVariantList>

class QQuickItem;

namespace kx::test {

class GoldenImages : public QObject {
    Q_OBJECT
public:
    explicit GoldenImages(QString goldenDir, QObject* parent = nullptr);

    // "" when the item matches the golden `name` (masks: rectangles in item coordinates whose pixels
    // are ignored); otherwise what differs and where the images were written. Goldens taken at a
    // device pixel ratio other than 1 carry "@<ratio>x" in their file name.
    Q_INVOKABLE QString compare(QQuickItem* item, const QString& name, const QVariantList& masks = {}) const;

private:
    QString m_goldenDir;
};

} // namespace kx::test
