#pragma once

// Every edit command of the open project in one include.
#include "editor/commands/ClipLockCanvasCommands.h"
#include "editor/commands/KeyframeCommand.h"
#include "editor/commands/MusicCommands.h"
#include "editor/commands/SliceAudioCommands.h"
#include "editor/commands/SliceEffectCommands.h"
#include "editor/commands/SliceKeyingCommands.h"
#include "editor/commands/SliceLookCommands.h"
#include "editor/commands/SliceShapeCommands.h"
#include "editor/commands/SliceSpeedCommands.h"
#include "editor/commands/SliceTimingCommands.h"
#include "editor/commands/SubtitleCommands.h"
#include "editor/commands/TimelineStructureCommands.h"
#include "editor/commands/TransitionCommands.h"
#include "editor/commands/TrimSliceCommand.h"
