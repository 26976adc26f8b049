#include "ui/editor/resource/LibraryQmlTypes.h"

#include "ui/editor/resource/elements/model/ElementsQmlTypes.h"
#include "ui/editor/resource/media/viewmodel/MediaGridModel.h"
#include "ui/editor/resource/media/viewmodel/MediaNavModel.h"
#include "ui/editor/resource/media/viewmodel/MediaPanelViewModel.h"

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
    });
    elements::registerElementsQmlTypes();
}

} // namespace kx
