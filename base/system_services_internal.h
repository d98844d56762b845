#pragma once

#include "base/ole_date.h"
#include "base/system_services.h"

// The system-specific halves of system_services.h.
namespace ravlen {

RegionalSettings LoadSystemRegionalSettings();
OleDate SystemNow();

}  // namespace ravlen
