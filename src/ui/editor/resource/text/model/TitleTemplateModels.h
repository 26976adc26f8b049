#pragma once
// The Text tab's two list models: the category column and the tiles of the selected category
// with their download state. Passive containers the panel view model fills; GUI thread only.
#include <QAbstractListModel>
#include <QString>

#include <string>
#include <vector>

namespace kx::text {

struct TitleTemplateNavEntry {
    std::string categoryId;
    std::string identityName;
    std::string labelKey; // "" for online categories
    bool selected = false;
};

struct TitleTemplateGridRow {
    QString md5; // "" for a Default Text preset
    QString displayName; // a preset's label key
    QString previewUrl;
    std::int32_t styleType = -1; // the preset's title type; -1 for a template
    bool needsDownload = false;
    bool downloading = false;
    std::int32_t downloadProgress = -1;
    bool manualDownload = false;
    double previewAspect = 0.0;
};

class TitleTemplateNavModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { CategoryIdRole = Qt::UserRole + 1, IdentityNameRole, SelectedRole, LabelKeyRole };

    explicit TitleTemplateNavModel(QObject* parent = nullptr);
    ~TitleTemplateNavModel() override;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setItems(std::vector<TitleTemplateNavEntry> items);
    void setSelectedCategory(const QString& categoryId);
    const std::vector<TitleTemplateNavEntry>& items() const { return m_items; }

private:
    std::vector<TitleTemplateNavEntry> m_items;
};

class TitleTemplateGridModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        Md5Role = Qt::UserRole + 1,
        DisplayNameRole,
        PreviewUrlRole,
        StyleTypeRole,
        NeedsDownloadRole,
        DownloadingRole,
        DownloadProgressRole,
        ManualDownloadRole,
        PreviewAspectRole,
    };

    explicit TitleTemplateGridModel(QObject* parent = nullptr);
    ~TitleTemplateGridModel() override;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRows(std::vector<TitleTemplateGridRow> rows);
    // First row of the md5; -1 for "" or none.
    int rowOf(const QString& md5) const;
    // Replaces one row and refreshes every role of it; a row outside the list is ignored.
    void updateRow(int row, TitleTemplateGridRow value);
    const std::vector<TitleTemplateGridRow>& rows() const { return m_rows; }

private:
    std::vector<TitleTemplateGridRow> m_rows;
};

} // namespace kx::text
