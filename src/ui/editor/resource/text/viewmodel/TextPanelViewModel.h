#pragma once
// The Text tab of the resource panel: the Default Text presets, the built-in title templates and
// the service's online templates, merged into one category list; the chosen category is
// remembered across runs; the online library is cached in "library.json"; thumbnails and
// template downloads (background prefetch and the user's own) keep each tile's state current; and
// templates and presets are inserted into the project as text items.
//
// GUI thread only; the client's work comes back through its signals and queued completions.
#include "service/TextTemplateClient.h"
#include "ui/editor/resource/LibrarySessionPort.h"
#include "ui/editor/resource/text/data/DefaultTextStyles.h"
#include "ui/editor/resource/text/data/TitleTemplateLibrary.h"
#include "ui/editor/resource/text/model/TitleTemplateModels.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kx::text {

// Seams for tests; empty members take the program's own behaviour.
struct TextPanelOptions {
    std::filesystem::path templateRoot; // "": the built-in "TitleTemplates" folder
    std::function<TextTemplateClient*(QObject* parent)> makeClient;
};

class TextPanelViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(kx::text::TitleTemplateNavModel* navModel READ navModel CONSTANT)
    Q_PROPERTY(kx::text::TitleTemplateGridModel* gridModel READ gridModel CONSTANT)
    Q_PROPERTY(QString selectedCategoryId READ selectedCategoryId NOTIFY selectionChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY gridChanged)

public:
    static constexpr const char* kLastCategoryKey = "library/text/lastSelectedCategoryId";
    static constexpr const char* kDefaultCategoryId = "default";

    explicit TextPanelViewModel(EditorSession* session, QObject* parent = nullptr);
    TextPanelViewModel(std::unique_ptr<LibrarySessionPort> session, TextPanelOptions options, QObject* parent = nullptr);
    ~TextPanelViewModel() override;

    TitleTemplateNavModel* navModel() const { return m_navModel; }
    TitleTemplateGridModel* gridModel() const { return m_gridModel; }
    QString selectedCategoryId() const { return QString::fromStdString(m_selectedCategoryId); }
    QString emptyText() const;

    Q_INVOKABLE void selectCategory(const QString& categoryId);
    Q_INVOKABLE void pushDragCursor();
    Q_INVOKABLE void popDragCursor();

    Q_INVOKABLE void insertGridItem(int row);
    Q_INVOKABLE void insertTemplate(const QString& md5);
    Q_INVOKABLE void insertTemplateAt(const QString& md5, double xNorm, double yNorm);
    Q_INVOKABLE void insertDefaultStyleAt(int styleType, double xNorm, double yNorm);
    Q_INVOKABLE QString insertDefaultStyleToTrack(int styleType, const QString& trackUuid);
    Q_INVOKABLE QString insertDefaultStyleToTrackAtTime(int styleType, const QString& trackUuid, int insertionMs);

    // State the tests read.
    const std::vector<TitleTemplateCategory>& categories() const { return m_categories; }
    TextTemplateClient* client() const { return m_client; }
    bool prefetchStopped() const { return m_prefetchStopped; }
    std::optional<std::string> pendingInsertionMd5() const;

signals:
    void selectionChanged();
    void gridChanged();
    void templateDownloadFailed();

private:
    struct PendingInsertion {
        std::string md5;
        bool atPoint = false;
        double xNorm = 0.0;
        double yNorm = 0.0;
    };
    struct RowKey {
        std::string md5;
        std::int32_t styleType = -1;
    };

    void initializeLibrary();
    void loadOnlineCache();
    void refreshOnline();
    void applyOnlineLibrary(texttpl::Library library);
    void rebuildNav();
    void rebuildGrid();
    TitleTemplateGridRow buildGridRow(const TitleTemplateItem& item) const;
    void refreshRow(const std::string& md5);
    void fetchThumbnails();
    void queuePrefetch();
    void collectPrefetchItems(const TitleTemplateCategory& category, std::vector<texttpl::Material>& out) const;
    void onInstallFinished(const std::string& md5, bool ok);
    TitleTemplateCategory* findCategory(const std::string& categoryId);
    TitleTemplateItem* findTemplate(const std::string& md5);
    std::vector<std::string> builtinCategoryNames() const;
    bool isKnownCategory(const std::string& categoryId) const;

    void insertTemplateInternal(const std::string& md5, bool atPoint, double xNorm, double yNorm);
    QString insertDefaultStyleInternal(std::int32_t styleType, bool atPoint, double xNorm, double yNorm,
        const QString& trackUuid, qint64 insertionUs);
    bool guard(const char* what) const;
    void fillPresetText(const DefaultTextPreset& preset, qint64 insertionUs, TextStyleSnapshot& request) const;

    std::unique_ptr<LibrarySessionPort> m_session;
    TextPanelOptions m_options;
    TitleTemplateNavModel* m_navModel = nullptr;
    TitleTemplateGridModel* m_gridModel = nullptr;
    TextTemplateClient* m_client = nullptr;
    TitleTemplateLibrary m_catalogue;
    std::filesystem::path m_builtinRoot;
    std::vector<TitleTemplateCategory> m_categories;
    std::size_t m_builtinCount = 0;
    std::map<std::string, texttpl::Material> m_serverMaterials;
    texttpl::Library m_onlineLibrary;
    std::map<std::string, int> m_downloadProgress;
    std::set<std::string> m_userDownloads;
    std::set<std::string> m_failedBackground;
    int m_failureStreak = 0;
    bool m_prefetchStopped = false;
    std::string m_pendingOnlineSelection;
    std::optional<PendingInsertion> m_pendingInsertion;
    std::string m_selectedCategoryId;
    std::vector<RowKey> m_rowKeys;
};

} // namespace kx::text
