#pragma once

#include "platform/ole_date.h"
#include "platform/system_services.h"

// The system-specific halves of system_services.h.
namespace ravlen {

RegionalSettings LoadSystemRegionalSettings();
OleDate SystemNow();

}  // namespace ravlen
