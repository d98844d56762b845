#pragma once

// Counting the automation calls that a read costs, by a wrapper around the objects served: the
// program's objects count nothing themselves.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>

#include "sources/automation/automation.h"

namespace ravlen::test {

// The calls made through the objects of one CountCalls, counted as the COM backend pays them
// with a real Outlook, where each is a round trip to another process: every property get and
// method call; every name resolution that neither the object nor its type has made before; and
// one type query per object, before its first name resolution. An object's type is the class of
// the object served; what a type has resolved stays known while the counter lives, as it does
// for a connection.
class CallCounter {
 public:
  std::uint64_t Calls() const { return calls_; }
  // Counts from 0 again; the names the types resolved stay known.
  void Reset() { calls_ = 0; }

 private:
  friend class CountedObject;
  std::uint64_t calls_ = 0;
  std::set<std::string> resolvedNames_;  // "type:name"
};

// `object` and every object reached through it, counted by `counter`.
AutomationObjectPtr CountCalls(AutomationObjectPtr object, std::shared_ptr<CallCounter> counter);

// The class of the object behind a counting wrapper; of the object itself otherwise.
const std::type_info& ServedClass(const AutomationObject& object);

}  // namespace ravlen::test
