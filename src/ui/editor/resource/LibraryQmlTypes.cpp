#include "ui/editor/resource/LibraryQmlTypes.h"

#include "ui/editor/resource/ResourceViewModel.h"
#include "ui/editor/resource/audio/viewmodel/AudioListModel.h"
#include "ui/editor/resource/audio/viewmodel/AudioNavModel.h"
#include "ui/editor/resource/audio/viewmodel/AudioPanelViewModel.h"
#include "ui/editor/resource/elements/model/ElementsQmlTypes.h"
#include "ui/editor/resource/elements/viewmodel/ElementsPanelViewModel.h"
#include "ui/editor/resource/media/viewmodel/MediaGridModel.h"
#include "ui/editor/resource/media/viewmodel/MediaNavModel.h"
#include "ui/editor/resource/media/viewmodel/MediaPanelViewModel.h"
#include "ui/editor/resource/text/model/TitleTemplateModels.h"
#include "ui/editor/resource/text/viewmodel/TextPanelViewModel.h"

#include <QQmlEngine>

#include <mutex>

namespace kx {

void registerLibraryQmlTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qmlRegisterUncreatableType<media::MediaPanelViewModel>(
            "KX", 1, 0, "MediaPanelViewModel", QStringLiteral("Injected by ResourceViewModel"));
        qmlRegisterUncreatableType<media::MediaNavModel>(
            "KX", 1, 0, "MediaNavModel", QStringLiteral("Owned by MediaPanelViewModel"));
        qmlRegisterUncreatableType<media::MediaGridModel>(
            "KX", 1, 0, "MediaGridModel", QStringLiteral("Owned by MediaPanelViewModel"));
        qmlRegisterUncreatableType<text::TextPanelViewModel>(
            "KX", 1, 0, "TextPanelViewModel", QStringLiteral("Injected by ResourceViewModel"));
        qmlRegisterUncreatableType<text::TitleTemplateNavModel>(
            "KX", 1, 0, "TitleTemplateNavModel", QStringLiteral("Owned by TextPanelViewModel"));
        qmlRegisterUncreatableType<text::TitleTemplateGridModel>(
            "KX", 1, 0, "TitleTemplateGridModel", QStringLiteral("Owned by TextPanelViewModel"));
        qmlRegisterUncreatableType<elements::ElementsPanelViewModel>(
            "KX", 1, 0, "ElementsPanelViewModel", QStringLiteral("Injected by ResourceViewModel"));
        qmlRegisterUncreatableType<audio::AudioPanelViewModel>(
            "KX", 1, 0, "AudioPanelViewModel", QStringLiteral("Injected by ResourceViewModel"));
        qmlRegisterUncreatableType<audio::AudioNavModel>(
            "KX", 1, 0, "AudioNavModel", QStringLiteral("Owned by AudioPanelViewModel"));
        qmlRegisterUncreatableType<audio::AudioListModel>(
            "KX", 1, 0, "AudioListModel", QStringLiteral("Owned by AudioPanelViewModel"));
        qmlRegisterType<ResourceViewModel>("KX", 1, 0, "ResourceViewModel");
    });
    elements::registerElementsQmlTypes();
}

} // namespace kx
