#include "app/TimelineQml.h"

#include "session/EditorSession.h"
#include "ui/timeline/filmstrip/TimelineThumbStrip.h"
#include "ui/timeline/images/TimelineImageProviders.h"
#include "ui/timeline/models/ClipListModel.h"
#include "ui/timeline/models/MusicListModel.h"
#include "ui/timeline/models/PhotoListModel.h"
#include "ui/timeline/models/SubtitleListModel.h"
#include "ui/timeline/models/SubtitleListSortModel.h"
#include "ui/timeline/viewmodel/TimelineViewModel.h"

#include <QQmlEngine>

namespace kx {

void registerTimelineQmlTypes()
{
    qmlRegisterType<ClipListModel>("KX", 1, 0, "ClipListModel");
    qmlRegisterType<PhotoListModel>("KX", 1, 0, "PhotoListModel");
    qmlRegisterType<MusicListModel>("KX", 1, 0, "MusicListModel");
    qmlRegisterType<SubtitleListModel>("KX", 1, 0, "SubtitleListModel");
    qmlRegisterType<SubtitleListSortModel>("KX", 1, 0, "SubtitleListSortModel");
    qmlRegisterType<TimelineThumbStrip>("KX", 1, 0, "TimelineThumbStrip");
    qmlRegisterUncreatableType<TimelineViewModel>(
        "KX", 1, 0, "TimelineViewModel", QStringLiteral("Created by the composition root"));
}

void installTimelineImageProviders(QQmlEngine& engine, EditorSession& session)
{
    engine.addImageProvider(QString::fromLatin1(PictogramImageProvider::kId),
        new PictogramImageProvider(session.pictogramCache(), session.pictogramWorker()));
    engine.addImageProvider(
        QString::fromLatin1(AtlasHeroImageProvider::kId), new AtlasHeroImageProvider(session.atlasRegistry()));
}

} // namespace kx
