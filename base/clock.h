#pragma once

// Now, as local wall-clock time.

#include <functional>

#include "base/ole_date.h"

namespace ravlen {

// Where "now" comes from for a part that stamps or compares times: the system's clock in the
// program, a fixed time in a test.
using Clock = std::function<OleDate()>;

// The system's local wall-clock time.
OleDate SystemNow();

}  // namespace ravlen
