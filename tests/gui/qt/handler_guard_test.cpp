// The general failure path: the whole message reaches the error box.
#include <gtest/gtest.h>

#include "base/errors.h"
#include "gui/qt/handler_guard.h"

namespace ravlen {
namespace {

// A text from a mailbox may hold a NUL; the box once ended the message there.
TEST(RunGuarded, TheErrorBoxShowsTheWholeMessage) {
  Dialogs dialogs;
  dialogs.SetScripted(true);
  const std::string message("Betreff \"A\0B\" kann nicht gelesen werden", 40);
  RunGuarded(dialogs, [&] { throw EConvertError(message); });
  RunGuarded(dialogs, [] { throw 42; });
  ASSERT_EQ(dialogs.Shown().size(), 2u);
  EXPECT_EQ(dialogs.Shown()[0].kind, DialogKind::Error);
  EXPECT_EQ(dialogs.Shown()[0].text, message);
  EXPECT_EQ(dialogs.Shown()[1].text, "Unbekannter Fehler");
}

}  // namespace
}  // namespace ravlen
