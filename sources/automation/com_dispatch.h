#pragma once

#ifdef _WIN32

#include <string_view>

#include "sources/automation/automation.h"

namespace ravlen {

// A COM object created from its ProgID, reached through IDispatch.
AutomationObjectPtr CreateComObject(std::string_view progId);

}  // namespace ravlen

#endif  // _WIN32
