#include "ui/editor/resource/elements/model/ElementsQmlTypes.h"

#include "ui/editor/resource/elements/model/ElementsItemModel.h"
#include "ui/editor/resource/elements/model/ElementsNavModel.h"
#include "ui/editor/resource/elements/model/ElementsSectionModel.h"

#include <QQmlEngine>

#include <mutex>

namespace kx::elements {

void registerElementsQmlTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qmlRegisterUncreatableType<ElementsNavModel>(
            "KX", 1, 0, "ElementsNavModel", QStringLiteral("Owned by ElementsPanelViewModel"));
        qmlRegisterUncreatableType<ElementsSectionModel>(
            "KX", 1, 0, "ElementsSectionModel", QStringLiteral("Owned by ElementsPanelViewModel"));
        qmlRegisterUncreatableType<ElementsItemModel>(
            "KX", 1, 0, "ElementsItemModel", QStringLiteral("Owned by ElementsPanelViewModel / ElementsSectionModel"));
    });
}

} // namespace kx::elements
