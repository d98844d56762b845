/*
 * Renders an exception as text for the user, naming the class only for the program's Outlook and
 * data errors, and prefixing "Exception: " for foreign ones.
 */
#include "base/errors.h"

namespace ravlen {

std::string ErrorText(const std::exception& error, bool withClassName) {
  const auto* own = dynamic_cast<const Exception*>(&error);
  if (own == nullptr)
    return withClassName ? std::string("Exception: ") + error.what() : std::string(error.what());
  const bool classShown = own->Kind() == ErrorKind::Outlook || own->Kind() == ErrorKind::Data;
  if (withClassName && classShown)
    return own->ClassName() + ": " + own->Message();
  return own->Message();
}

}  // namespace ravlen
