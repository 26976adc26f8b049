#pragma once
// The timeline's part of the composition root: its QML types and image providers.

class QQmlEngine;

namespace kx {

class EditorSession;

// Registers ClipListModel, PhotoListModel, MusicListModel, SubtitleListModel,
// SubtitleListSortModel, TimelineThumbStrip and (uncreatable) TimelineViewModel in the module "KX" 1.0.
void registerTimelineQmlTypes();

// Installs "kxwave" (waveform pictograms) and "kxatlashero" (hero frames) on the engine, which
// owns them.
void installTimelineImageProviders(QQmlEngine& engine, EditorSession& session);

} // namespace kx
