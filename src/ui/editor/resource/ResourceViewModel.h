#pragma once
// The object behind the editor page's resource panel: it owns the tab view models, remembers the
// tab showing and the width of the tabs' side navigation across runs, refreshes online content
// when its tab is made current, and passes the video files the audio panel meets on to the media
// panel. GUI thread only.
#include "ui/editor/resource/audio/viewmodel/AudioPanelViewModel.h"
#include "ui/editor/resource/media/viewmodel/MediaPanelViewModel.h"
#include "ui/editor/resource/text/viewmodel/TextPanelViewModel.h"

#include <QObject>
#include <QTimer>

#include <memory>

namespace kx {

class AudioFilePlayer;
class EditorSession;

class ResourceViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(int currentTab READ currentTab WRITE setCurrentTab NOTIFY currentTabChanged)
    Q_PROPERTY(double sideNavWidth READ sideNavWidth WRITE setSideNavWidth NOTIFY sideNavWidthChanged)
    Q_PROPERTY(kx::media::MediaPanelViewModel* mediaVM READ mediaVM CONSTANT)
    Q_PROPERTY(kx::audio::AudioPanelViewModel* audioVM READ audioVM CONSTANT)
    Q_PROPERTY(kx::text::TextPanelViewModel* textVM READ textVM CONSTANT)

public:
    enum Tab { MediaTab = 0, ElementsTab = 1, TextTab = 2, AudioTab = 3 };
    Q_ENUM(Tab)

    static constexpr const char* kLastTabKey = "library/lastTab";
    static constexpr const char* kSideNavWidthKey = "library/sideNavWidth";
    static constexpr double kDefaultSideNavWidth = 132.0;
    static constexpr double kMinSideNavWidth = 124.0;
    static constexpr double kMaxSideNavWidth = 160.0;
    // The stored width follows the last change after this quiet time (and at destruction).
    static constexpr int kWidthWriteDelayMs = 300;

    // The tab view models, built by the caller (tests hand view models with their own seams).
    struct Panels {
        std::unique_ptr<media::MediaPanelViewModel> media;
        std::unique_ptr<audio::AudioPanelViewModel> audio;
        std::unique_ptr<text::TextPanelViewModel> text;
    };

    // Builds the tab view models over `session` and `player` (both may be null, as from QML).
    explicit ResourceViewModel(EditorSession* session = nullptr, AudioFilePlayer* player = nullptr,
        QObject* parent = nullptr);
    explicit ResourceViewModel(Panels panels, QObject* parent = nullptr);
    ~ResourceViewModel() override;

    int currentTab() const { return m_currentTab; }
    void setCurrentTab(int tab);
    double sideNavWidth() const { return m_sideNavWidth; }
    void setSideNavWidth(double width);

    media::MediaPanelViewModel* mediaVM() const { return m_mediaVM; }
    audio::AudioPanelViewModel* audioVM() const { return m_audioVM; }
    text::TextPanelViewModel* textVM() const { return m_textVM; }

    // True while a width change waits for its settings write.
    bool sideNavWidthWritePending() const { return m_widthWrite.isActive(); }

signals:
    void currentTabChanged();
    void sideNavWidthChanged();

private:
    void construct();
    void refreshForTab(int tab);
    void writeSideNavWidth();

    media::MediaPanelViewModel* m_mediaVM = nullptr;
    audio::AudioPanelViewModel* m_audioVM = nullptr;
    text::TextPanelViewModel* m_textVM = nullptr;
    int m_currentTab = MediaTab;
    double m_sideNavWidth = kDefaultSideNavWidth;
    QTimer m_widthWrite;
};

} // namespace kx
