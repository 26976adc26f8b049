#include "ui/editor/resource/ResourceViewModel.h"

#include "ui/editor/resource/audio/viewmodel/AudioPanelViewModel.h"
#include "ui/editor/resource/media/viewmodel/MediaPanelViewModel.h"
#include "ui/editor/resource/text/viewmodel/TextPanelViewModel.h"

#include <QSettings>

#include <spdlog/spdlog.h>

#include <cmath>

namespace kx {

namespace {

bool isStoredTab(int tab)
{
    return tab >= ResourceViewModel::MediaTab && tab <= ResourceViewModel::AudioTab;
}

bool isAcceptedWidth(double width)
{
    return std::isfinite(width) && width >= ResourceViewModel::kMinSideNavWidth
        && width <= ResourceViewModel::kMaxSideNavWidth;
}

} // namespace

ResourceViewModel::ResourceViewModel(EditorSession* session, AudioFilePlayer* player, QObject* parent)
    : QObject(parent)
{
    m_mediaVM = new media::MediaPanelViewModel(session, this);
    m_audioVM = new audio::AudioPanelViewModel(session, player, this);
    m_textVM = new text::TextPanelViewModel(session, this);
    construct();
}

ResourceViewModel::ResourceViewModel(Panels panels, QObject* parent)
    : QObject(parent)
{
    m_mediaVM = panels.media.release();
    m_audioVM = panels.audio.release();
    m_textVM = panels.text.release();
    for (QObject* panel : { static_cast<QObject*>(m_mediaVM), static_cast<QObject*>(m_audioVM),
             static_cast<QObject*>(m_textVM) }) {
        if (panel)
            panel->setParent(this);
    }
    construct();
}

void ResourceViewModel::construct()
{
    m_widthWrite.setSingleShot(true);
    m_widthWrite.setInterval(kWidthWriteDelayMs);
    connect(&m_widthWrite, &QTimer::timeout, this, &ResourceViewModel::writeSideNavWidth);
    if (m_audioVM && m_mediaVM) {
        connect(m_audioVM, &audio::AudioPanelViewModel::videoFilesImported, m_mediaVM,
            &media::MediaPanelViewModel::importVideoFilesFromAudio);
    }
    QSettings settings;
    const int tab = settings.value(QString::fromLatin1(kLastTabKey), 0).toInt();
    if (isStoredTab(tab)) {
        m_currentTab = tab;
        refreshForTab(tab);
    }
    const double width = settings.value(QString::fromLatin1(kSideNavWidthKey), kDefaultSideNavWidth).toDouble();
    if (isAcceptedWidth(width))
        m_sideNavWidth = width;
}

ResourceViewModel::~ResourceViewModel()
{
    if (m_widthWrite.isActive()) {
        m_widthWrite.stop();
        writeSideNavWidth();
    }
    // Elements, text, audio, media: the reverse of their creation.
    delete m_textVM;
    delete m_audioVM;
    delete m_mediaVM;
}

void ResourceViewModel::refreshForTab(int tab)
{
    if (tab == AudioTab && m_audioVM)
        m_audioVM->refreshMusicListIfNeeded();
    // The Elements tab's refresh joins here once its view model is held by this container.
}

void ResourceViewModel::setCurrentTab(int tab)
{
    refreshForTab(tab);
    if (tab == m_currentTab)
        return;
    m_currentTab = tab;
    if (isStoredTab(tab))
        QSettings().setValue(QString::fromLatin1(kLastTabKey), tab);
    emit currentTabChanged();
}

void ResourceViewModel::setSideNavWidth(double width)
{
    if (!isAcceptedWidth(width)) {
        spdlog::warn("ResourceViewModel::setSideNavWidth: ignoring out-of-range value {}", width);
        return;
    }
    if (qFuzzyCompare(width, m_sideNavWidth))
        return;
    m_sideNavWidth = width;
    m_widthWrite.start();
    emit sideNavWidthChanged();
}

void ResourceViewModel::writeSideNavWidth()
{
    QSettings().setValue(QString::fromLatin1(kSideNavWidthKey), m_sideNavWidth);
}

} // namespace kx
