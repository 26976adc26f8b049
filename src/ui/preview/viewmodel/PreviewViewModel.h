#pragma once

// The preview canvas's view model: where the project canvas sits inside the preview item, the
// mapping between item pixels and canvas coordinates, the selection state the selection frame
// follows, and the repaint requests the preview item listens to. Lives on the GUI thread.

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace kx {

class EditorSession;

// The selection state last announced to QML; compared on playhead ticks so a still selection
// does not re-evaluate every selection-bound binding.
struct SelectionSnapshot {
    QRectF overlayRectPx;
    QRectF canvasRectPx;
    QString clipId;
    double rotationDeg = 0.0;
    std::int32_t sliceKind = -1;
    std::int32_t textGridCell = -1;
    bool transformable = false;
    bool frameVisible = false;
    bool mosaic = false;
};

// Member-wise comparison; rectangles compare fuzzily like QRectF's own equality.
bool sameSelection(const SelectionSnapshot& a, const SelectionSnapshot& b);

// 64-bit FNV-1a over the bytes of `bytes`.
std::uint64_t fnv1a64(const std::string& bytes);

class PreviewViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Injected by CompositionRoot")
    Q_PROPERTY(QSize previewItemSize READ previewItemSize WRITE setPreviewItemSize NOTIFY previewItemSizeChanged)
    Q_PROPERTY(QSize canvasSize READ canvasSize NOTIFY canvasSizeChanged)
    Q_PROPERTY(bool previewSelectionFrameVisible READ previewSelectionFrameVisible NOTIFY selectedOverlayRectPxChanged)
    Q_PROPERTY(QString selectedClipId READ selectedClipId NOTIFY selectedOverlayRectPxChanged)
    Q_PROPERTY(QString editingTextSliceUuid READ editingTextSliceUuid WRITE setEditingTextSliceUuid NOTIFY
            editingTextSliceUuidChanged)
    Q_PROPERTY(bool hasGlsl420 READ hasGlsl420 NOTIFY hasGlsl420Changed)
    Q_PROPERTY(bool glUnsupported READ glUnsupported NOTIFY glUnsupportedChanged)

public:
    explicit PreviewViewModel(EditorSession* session, QObject* parent = nullptr);
    ~PreviewViewModel() override;

    PreviewViewModel(const PreviewViewModel&) = delete;
    PreviewViewModel& operator=(const PreviewViewModel&) = delete;

    EditorSession* session() const { return m_session; }

    QSize previewItemSize() const { return m_previewItemSize; }
    void setPreviewItemSize(const QSize& size);
    // The project's canvas, 1920 x 1080 without a session or an open project.
    QSize canvasSize() const;

    bool previewSelectionFrameVisible() const;
    QString selectedClipId() const;

    QString editingTextSliceUuid() const { return m_editingTextSliceUuid; }
    Q_INVOKABLE void setEditingTextSliceUuid(const QString& uuid);

    bool hasGlsl420() const { return m_hasGlsl420; }
    bool glUnsupported() const { return m_glUnsupported; }
    // Set by the preview renderer once it has classified the GL context.
    void setHasGlsl420(bool value);
    void setGlUnsupported(bool value);

    // The renderer compares this at synchronisation and drops its text caches when it moved.
    std::uint64_t fontGeneration() const { return m_fontGeneration.load(std::memory_order_acquire); }
    void onFontLibraryChanged();

    // Canvas geometry: the canvas letterboxed, centred, as large as fits in the item.
    Q_INVOKABLE QPointF previewPxToCanvasNorm(const QPointF& itemPx) const;
    Q_INVOKABLE QPointF canvasNormToPreviewPx(const QPointF& norm) const;
    Q_INVOKABLE QRectF canvasRectPxToPreviewPx(const QRectF& canvasRectPx) const;
    // The fitted canvas rectangle in item pixels ((0, 0, 0, 0) for an empty item).
    QRectF fittedCanvasRect() const;

    SelectionSnapshot captureSelection() const;
    const SelectionSnapshot& lastSelection() const { return m_lastSelection; }

signals:
    void frameAvailable();
    void foreignAssetFrameReady(const QUrl& url);
    void previewItemSizeChanged();
    void canvasSizeChanged();
    void selectedOverlayRectPxChanged();
    void editingTextSliceUuidChanged();
    void hasGlsl420Changed();
    void glUnsupportedChanged();
    void textFontsInvalidated();

private:
    void wireSession();
    void requestRepaint(const char* signalName);
    void onPlayheadMovedForSelection();
    void onSubtitlesChanged();
    bool selectedTextChangedSinceLast();

    SelectionSnapshot m_lastSelection;
    QTimer m_selectionDebounceTimer;
    QString m_watchedSubtitleUuid;
    std::uint64_t m_watchedSubtitleTextHash = 0;
    EditorSession* m_session = nullptr;
    QSize m_previewItemSize;
    QString m_editingTextSliceUuid;
    bool m_hasGlsl420 = true;
    bool m_glUnsupported = false;
    std::atomic<std::uint64_t> m_fontGeneration { 0 };
    QThreadPool m_frameRequestPool;
};

} // namespace kx
