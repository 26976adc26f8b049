#pragma once

// Every record of the project model in one include.
#include "project/model/CoverModel.h"
#include "project/model/MainTrackPolicy.h"
#include "project/model/PageState.h"
#include "project/model/ReadDefaults.h"
#include "project/model/Tracks.h"
