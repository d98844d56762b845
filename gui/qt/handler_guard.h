#pragma once

// The windows' general failure path: an error that escapes an event handler ends that handler
// where it occurred, its message is shown in an error box and the program goes on with the
// state reached. Qt would end the program instead, so every handler runs inside RunGuarded.

#include <exception>
#include <utility>

#include "base/errors.h"
#include "gui/qt/dialogs.h"

namespace ravlen {

template <class Handler>
void RunGuarded(Dialogs& dialogs, Handler&& handler) {
  try {
    std::forward<Handler>(handler)();
  } catch (const std::exception& e) {
    dialogs.ShowError(ErrorText(e, false));
  } catch (...) {
    dialogs.ShowError("Unbekannter Fehler");
  }
}

}  // namespace ravlen
