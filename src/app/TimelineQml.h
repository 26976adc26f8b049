#pragma once
// The timeline's part of the composition root: its QML types, the list models of the first
// tracks handed to the scene as required properties, and the image providers.
#include <QVariantMap>

#include <memory>

class QQmlEngine;

namespace kx {

class ClipListModel;
class EditorSession;
class MusicListModel;
class PhotoListModel;

// Registers ClipListModel, PhotoListModel, MusicListModel, SubtitleListModel,
// SubtitleListSortModel, TimelineThumbStrip and (uncreatable) TimelineViewModel in the module "KX" 1.0.
void registerTimelineQmlTypes();

// The main-track clip and photo models and the first audio track's music model. Create after the
// session and destroy before it.
struct TimelineModels {
    std::unique_ptr<ClipListModel> clips;
    std::unique_ptr<PhotoListModel> photos;
    std::unique_ptr<MusicListModel> music;

    explicit TimelineModels(EditorSession* session);
    ~TimelineModels();
    // "clipListModel", "photoListModel", "musicListModel".
    QVariantMap initialProperties() const;
};

// Installs "kxwave" (waveform pictograms) and "kxatlashero" (hero frames) on the engine, which
// owns them.
void installTimelineImageProviders(QQmlEngine& engine, EditorSession& session);

} // namespace kx
