#pragma once

// The caption list of the inspector: a sort and filter proxy over one subtitle list model that
// shows, in play order, the caption group of the reference item (one source video's captions, one
// SRT import's cues, or one text-to-speech task's captions), folds each bilingual pair into its
// original's row, counts out-of-date speech captions and writes the shown captions as an SRT file.
// Rows taken and returned are proxy rows unless named source rows. GUI thread only.

#include <QSortFilterProxyModel>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace kx {

class SubtitleListSortModel : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString referenceUuid READ referenceUuid WRITE setReferenceUuid NOTIFY referenceUuidChanged)
    Q_PROPERTY(bool bilingual READ bilingual NOTIFY bilingualChanged)
    Q_PROPERTY(int ttsDirtyCount READ ttsDirtyCount NOTIFY ttsDirtyCountChanged)
    Q_PROPERTY(QString ttsGroupCaptionId READ ttsGroupCaptionId NOTIFY ttsGroupCaptionIdChanged)
    Q_PROPERTY(int ttsRevision READ ttsRevision NOTIFY ttsRevisionChanged)

public:
    explicit SubtitleListSortModel(QObject* parent = nullptr);
    ~SubtitleListSortModel() override;

    QString referenceUuid() const { return m_referenceUuid; }
    void setReferenceUuid(const QString& uuid);
    bool bilingual() const { return m_bilingual; }
    int ttsDirtyCount() const { return m_ttsDirtyCount; }
    QString ttsGroupCaptionId() const { return m_ttsGroupCaptionId; }
    int ttsRevision() const { return m_ttsRevision; }
    QString activeGroupKey() const { return m_activeGroupKey; }

    Q_INVOKABLE int proxyRowForSourceRow(int sourceRow) const;
    Q_INVOKABLE QVariantMap captionAt(int row) const;
    Q_INVOKABLE int captionCount() const { return rowCount(); }
    Q_INVOKABLE QStringList captionUuids() const;
    // Writes the shown captions, in list order, to the local file of `fileUrl`; false (and the
    // target left as it was) on any failure.
    Q_INVOKABLE bool exportSrt(const QUrl& fileUrl) const;

    void setSourceModel(QAbstractItemModel* model) override;

signals:
    void referenceUuidChanged();
    void bilingualChanged();
    void ttsDirtyCountChanged();
    void ttsGroupCaptionIdChanged();
    void ttsRevisionChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    QVariant sourceData(int sourceRow, int role) const;
    bool rowsInOrder() const;
    void resortIfNeeded();
    void refreshActiveGroupKey();
    void refreshBilingual();
    void onSourceGroupChanged();
    void refreshTts();

    QList<QMetaObject::Connection> m_sourceConnections;
    QString m_referenceUuid;
    QString m_activeGroupKey;
    int m_ttsDirtyCount = 0;
    QString m_ttsGroupCaptionId;
    int m_ttsRevision = 0;
    bool m_bilingual = false;
};

} // namespace kx
