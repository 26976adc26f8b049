// The composition snapshot: built on the GUI thread after edits, published as three immutable
// shared pieces, and composed into frames by any thread.

#include "session/EditorSession.h"

#include "core/cache/MediaSourceCache.h"
#include "session/playback/PlaybackWarmup.h"

#include "project/composition/FrameBuilder.h"
#include "project/composition/LayerBuilder.h"
#include "project/composition/TransitionWindows.h"
#include "project/project/Project.h"
#include "session/ProxyController.h"

#include <QTimer>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

namespace kx {

namespace {


EditorSession::CompositionLayerQueryIndex buildQueryIndex(const std::vector<CompositionLayer>& layers)
{
    EditorSession::CompositionLayerQueryIndex index;
    std::int64_t runningMax = std::numeric_limits<std::int64_t>::min();
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (layers[i].kind == layer_kind::Text) {
            runningMax = std::max(runningMax, layers[i].endUs);
            index.textLayers.push_back(static_cast<std::int64_t>(i));
            index.textEndPrefixMax.push_back(runningMax);
        } else {
            index.nonTextLayers.push_back(static_cast<std::int64_t>(i));
        }
    }
    return index;
}

// Positions of the layers that contain s, ascending.
std::vector<std::int64_t> activePositions(
    const std::vector<CompositionLayer>& layers, const EditorSession::CompositionLayerQueryIndex& index, std::int64_t s)
{
    std::vector<std::int64_t> out;
    for (std::int64_t pos : index.nonTextLayers)
        if (layers[static_cast<std::size_t>(pos)].containsTime(s))
            out.push_back(pos);
    // Text layers are in ascending start: p = how many start at or before s.
    const auto firstAfter = std::upper_bound(index.textLayers.begin(), index.textLayers.end(), s,
        [&](std::int64_t t, std::int64_t pos) { return t < layers[static_cast<std::size_t>(pos)].startUs; });
    for (auto k = static_cast<std::ptrdiff_t>(firstAfter - index.textLayers.begin()) - 1; k >= 0; --k) {
        if (s >= index.textEndPrefixMax[static_cast<std::size_t>(k)])
            break;
        const std::int64_t pos = index.textLayers[static_cast<std::size_t>(k)];
        if (s < layers[static_cast<std::size_t>(pos)].endUs)
            out.push_back(pos);
    }
    std::sort(out.begin(), out.end());
    return out;
}


} // namespace

void EditorSession::holdCompositionRebuilds() { ++m_rebuildHolds; }

void EditorSession::releaseCompositionRebuilds()
{
    if (m_rebuildHolds == 0)
        return;
    if (--m_rebuildHolds == 0 && m_rebuildHeldPending) {
        m_rebuildHeldPending = false;
        scheduleCompositionRebuild();
    }
}

void EditorSession::scheduleCompositionRebuild()
{
    if (m_rebuildHolds > 0) {
        m_rebuildHeldPending = true;
        return;
    }
    if (m_rebuildScheduled)
        return;
    m_rebuildScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_rebuildScheduled = false;
        rebuildUuidIndex();
        rebuildCompositionSnapshot();
    });
}

void EditorSession::rebuildCompositionSnapshot()
{
    auto layers = std::make_shared<std::vector<CompositionLayer>>();
    auto transitions = std::make_shared<std::vector<TransitionWindow>>();
    const bool open = hasProject();
    if (open) {
        *layers = buildAllLayers(*page(), m_project->directory());
        redirectReversedLayersToBakedAsset(*layers);
        if (m_filterCatalog.isLoaded())
            for (CompositionLayer& l : *layers)
                if (l.filterEnabled && l.filterId != 0)
                    l.filterImagePath = m_filterCatalog.thumbnailPathFor(l.filterId);
        if (m_voiceEffectCatalog.loaded())
            for (CompositionLayer& l : *layers)
                if (l.voiceEffect > 0) {
                    const VoiceEffectEntry* e = m_voiceEffectCatalog.findById(l.voiceEffect);
                    l.voiceEffectVolume = e ? e->volumeRatio : 1.0f;
                }
        *transitions = buildTransitionWindows(*page());
    }
    auto index = std::make_shared<const CompositionLayerQueryIndex>(buildQueryIndex(*layers));
    {
        std::lock_guard lock(m_snapshotMutex);
        m_layers = std::move(layers);
        m_queryIndex = std::move(index);
        m_transitions = std::move(transitions);
    }
    if (open) {
        const CompositionFrame atPlayhead = composeFrameAtUs(effectivePlayheadUs());
        if (m_proxy)
            m_proxy->onCompositionFrame(atPlayhead);
        warmUpAfterRebuild(*compositionLayersSnapshot(), atPlayhead);
    }
    emit compositionSnapshotRebuilt();
}

void EditorSession::redirectReversedLayersToBakedAsset(std::vector<CompositionLayer>& layers) const
{
    for (CompositionLayer& layer : layers) {
        if (layer.kind != layer_kind::Video || !layer.isReverse)
            continue;
        const VideoSlice* slice = findSlice(layer.uuid);
        if (!slice)
            for (const VideoTrack& t : page()->videoTracks)
                for (const VideoSlice& s : t.items)
                    if (!slice && s.uuid == layer.uuid)
                        slice = &s;
        if (!slice) {
            spdlog::warn("rebuildCompositionSnapshot: reversed layer '{}' has no slice; previewing via backward "
                         "source seeks (judder)",
                layer.uuid);
            continue;
        }
        const std::string& reversedPath = slice->reverseInfo.mediaInfo.imagePath;
        if (reversedPath.empty())
            continue;
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::u8path(reversedPath), ec)) {
            spdlog::warn("rebuildCompositionSnapshot: baked reversed asset '{}' missing for slice '{}'; previewing "
                         "via backward source seeks (judder)",
                reversedPath, layer.uuid);
            continue;
        }
        const std::int64_t mediaDur = slice->mediaInfo.durationUs;
        const std::int64_t d = slice->reverseInfo.durationUs > 0 ? slice->reverseInfo.durationUs : mediaDur;
        const std::int64_t b = slice->beginUs;
        const std::int64_t l = slice->endUs > b ? slice->endUs - b : std::max<std::int64_t>(0, mediaDur - b);
        const std::int64_t r = std::max<std::int64_t>(0, d - b - l);
        if (l <= 0)
            continue;
        layer.sourcePath = reversedPath;
        layer.sourceInUs = r;
        layer.sourceOutUs = r + l;
        layer.isReverse = false;
        const double rate = slice->mediaInfo.fps;
        const std::int64_t fps = rate > 0.5 ? std::llround(rate) : 30;
        layer.bakedReverseGrid.fps = static_cast<std::int32_t>(fps);
        layer.bakedReverseGrid.frameDurationUs = 1000000 / std::max<std::int64_t>(fps, 1);
        const std::int64_t frames
            = (d + layer.bakedReverseGrid.frameDurationUs - 1) / layer.bakedReverseGrid.frameDurationUs;
        layer.bakedReverseGrid.frameCount = std::clamp<std::int64_t>(frames, 1, fps * 14400);
    }
}

CompositionFrame EditorSession::composeAlternateFrame(std::int64_t t) const
{
    // Called with the playback mutex held.
    CompositionFrame frame;
    frame.timeUs = t;
    CompositionLayer layer;
    const bool image = m_alternate.assetType == 0;
    const bool clear = image && std::filesystem::u8path(m_alternate.path).filename() == "clear.png";
    layer.kind = (!image || clear) ? layer_kind::Video : layer_kind::Photo;
    layer.isClear = clear;
    layer.sourcePath = m_alternate.path;
    layer.sourceInUs = 0;
    layer.sourceOutUs = m_alternate.durationUs;
    layer.startUs = 0;
    layer.endUs = m_alternate.durationUs;
    layer.zOrder = 0;
    layer.scaleMode = 1000;
    layer.isMainTrack = true;
    frame.layers.push_back(std::move(layer));
    return frame;
}

CompositionFrame EditorSession::composeFrameAtUs(std::int64_t t)
{
    {
        std::lock_guard lock(m_playbackMutex);
        if (m_alternate.active)
            return composeAlternateFrame(t);
    }
    std::shared_ptr<const std::vector<CompositionLayer>> layers;
    std::shared_ptr<const CompositionLayerQueryIndex> index;
    std::shared_ptr<const std::vector<TransitionWindow>> transitions;
    {
        std::lock_guard lock(m_snapshotMutex);
        layers = m_layers;
        index = m_queryIndex;
        transitions = m_transitions;
    }
    CompositionFrame frame;
    frame.timeUs = t;
    if (!layers || layers->empty())
        return frame;

    std::string soloUuid;
    std::int64_t frozenUs = 0;
    {
        std::lock_guard lock(m_previewMutex);
        soloUuid = m_soloUuid;
        frozenUs = m_soloFrozenUs;
    }
    const bool solo = !soloUuid.empty();
    const std::int64_t s = solo ? frozenUs : t;
    const bool suppressed = m_transitionsSuppressed.load() || solo;

    const FrameMemoKey key { t, layers.get(), index.get(), transitions.get(), soloUuid, frozenUs, suppressed };
    {
        std::lock_guard lock(m_memoMutex);
        if (m_memoValid && m_memoKey == key) {
            m_memoHits.fetch_add(1);
            return m_memoFrame;
        }
    }

    if (index) {
        for (std::int64_t pos : activePositions(*layers, *index, s))
            frame.layers.push_back((*layers)[static_cast<std::size_t>(pos)]);
    } else {
        for (const CompositionLayer& l : *layers)
            if (l.containsTime(s))
                frame.layers.push_back(l);
    }
    sortLayersForDrawing(frame.layers);

    if (transitions && !suppressed)
        attachFrameTransitions(*layers, *transitions, t, frame);
    evaluateFrameLayersAt(frame, s);
    if (!suppressed && m_prerollPlanner)
        frame.prerollLayers = m_prerollPlanner->plan(*layers, t, [this](const std::string& path) {
            return m_mediaSourceCache ? m_mediaSourceCache->openDurationUs(path) : 0;
        });

    if (solo) {
        const std::int64_t shift = t - s;
        for (CompositionLayer& l : frame.layers) {
            if (l.uuid == soloUuid)
                continue;
            const double speed = l.mSpeed > 0.0 ? l.mSpeed : 1.0;
            const auto delta = static_cast<std::int64_t>(static_cast<double>(shift) * speed);
            if (l.isReverse) {
                l.sourceInUs += delta;
                l.sourceOutUs += delta;
            } else {
                l.sourceInUs -= delta;
                l.sourceOutUs -= delta;
            }
        }
        frame.layers.erase(std::remove_if(frame.layers.begin(), frame.layers.end(),
                               [&](const CompositionLayer& l) {
                                   return l.uuid == soloUuid || (l.kind == layer_kind::Text && !l.containsTime(t));
                               }),
            frame.layers.end());
        for (const CompositionLayer& l : *layers) {
            if (l.uuid != soloUuid)
                continue;
            if (l.containsTime(t)) {
                CompositionLayer copy = l;
                evaluateLayerAt(copy, t);
                frame.layers.push_back(std::move(copy));
            }
            break;
        }
        sortLayersForDrawing(frame.layers);
    }

    {
        std::lock_guard lock(m_memoMutex);
        m_memoKey = key;
        m_memoFrame = frame;
        m_memoValid = true;
    }
    return frame;
}

std::shared_ptr<const std::vector<CompositionLayer>> EditorSession::compositionLayersSnapshot() const
{
    std::lock_guard lock(m_snapshotMutex);
    return m_layers;
}

std::shared_ptr<const std::vector<TransitionWindow>> EditorSession::compositionTransitions() const
{
    std::lock_guard lock(m_snapshotMutex);
    return m_transitions;
}

bool EditorSession::applySliceAudioFades(
    const std::string& uuid, std::int64_t fadeInUs, std::int64_t fadeOutUs, bool live)
{
    if (!hasProject() || !m_project->findVideoSlice(uuid))
        return false;
    fadeInUs = std::max<std::int64_t>(fadeInUs, 0);
    fadeOutUs = std::max<std::int64_t>(fadeOutUs, 0);
    m_project->setSliceFade(uuid, fadeInUs, fadeOutUs, !live);
    if (live)
        patchSnapshotAudioFades(uuid, fadeInUs, fadeOutUs, true);
    int row = -1;
    const VideoTrack* track = findVideoSliceTrack(*page(), uuid, {}, &row);
    emit clipChanged(currentPageId(), row, -1, track ? QString::fromStdString(track->uuid) : QString());
    return true;
}

void EditorSession::patchSnapshotAudioFades(
    const std::string& uuid, std::int64_t fadeInUs, std::int64_t fadeOutUs, bool videoLayers)
{
    std::lock_guard lock(m_snapshotMutex);
    if (!m_layers)
        return;
    auto copy = std::make_shared<std::vector<CompositionLayer>>(*m_layers);
    const std::int32_t kind = videoLayers ? layer_kind::Video : layer_kind::Audio;
    for (CompositionLayer& l : *copy)
        if (l.uuid == uuid && l.kind == kind) {
            l.fadeInUs = fadeInUs;
            l.fadeOutUs = fadeOutUs;
        }
    m_layers = std::move(copy);
}

} // namespace kx
