#pragma once

#include "core/lmcombineddata.h"
#include "core/lmsmallinfo.h"

// Registers LMSmallInfo and _combined_data under their own names so that they can travel
// through queued signals. Called at start-up before any window exists.
void registerSharedMetaTypes();
