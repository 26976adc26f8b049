#pragma once

// The controllers the editing session owns, in one include for the session's own files.

#include "session/ClipEditController.h"
#include "session/CoverPlateGpu.h"
#include "session/EffectsController.h"
#include "session/ImportController.h"
#include "session/ImportProgressTracker.h"
#include "session/KeyframeController.h"
#include "session/PinManager.h"
#include "session/PlaybackController.h"
#include "session/ProxyController.h"
#include "session/RecordVoiceController.h"
#include "session/TimelineDragController.h"
#include "session/VoiceSwitchController.h"
