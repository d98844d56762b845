/*
 * Wraps automation objects so that every call through them adds to a shared CallCounter, as the
 * COM backend would pay for it. CountCalls wraps one object; each object that a wrapped call
 * returns is wrapped again with the same counter, so everything reached from one root counts into
 * one counter. Arguments going the other way are unwrapped, so the served objects only ever see
 * each other. Each wrapper keeps its own type-query flag and list of asked names, while the
 * counter keeps the names each served class has resolved, across all wrappers. ServedClass sees
 * through a wrapper to the served object's class.
 */
#include "tests/support/counted_automation.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace ravlen::test {

class CountedObject : public AutomationObject {
 public:
  CountedObject(AutomationObjectPtr served, std::shared_ptr<CallCounter> counter)
      : served_(std::move(served)), counter_(std::move(counter)) {}

  const AutomationObject& Served() const { return *served_; }

  // Counted before the call, as COM pays for it whether the call then fails or not; a name
  // that does not resolve is not invoked.
  Variant Invoke(std::string_view name, const std::vector<Variant>& args) override {
    // The name is resolved through the served object first, so a call by name costs a lookup and,
    // if it resolves, the call. For example, the first Invoke("Subject") on a fresh wrapper whose
    // class never resolved it counts 3 (type query, lookup, call); a second one on the same
    // wrapper counts 1.
    const bool known = served_->GetIdOfName(name).has_value();
    CountLookup(name, known);
    if (known) {
      ++counter_->calls_;
    }
    // Arguments are unwrapped before the served object sees them, and an object result comes back
    // wrapped with this counter.
    return Wrapped(served_->Invoke(name, Unwrapped(args)));
  }

  std::optional<DispatchId> GetIdOfName(std::string_view name) override {
    const std::optional<DispatchId> id = served_->GetIdOfName(name);
    CountLookup(name, id.has_value());
    return id;
  }

  // A read by id resolves no name, so it costs exactly one call.
  Variant GetProperty(DispatchId id) override {
    ++counter_->calls_;
    return Wrapped(served_->GetProperty(id));
  }

 private:
  void CountLookup(std::string_view name, bool found) {
    // The type query is counted once per wrapper, on its first lookup, whatever the name.
    if (!typeAsked_) {
      typeAsked_ = true;
      ++counter_->calls_;
    }
    // A name this wrapper already asked, found or not, costs nothing more.
    for (const std::string& asked : asked_) {
      if (asked == name) {
        return;
      }
    }
    asked_.emplace_back(name);
    const AutomationObject& served = *served_;
    // The key uses the served object's dynamic class, so two wrappers over objects of one class
    // share their resolutions; a name that did not resolve is not recorded and is counted again on
    // every other object of that class.
    const std::string key = std::string(typeid(served).name()) + ":" + std::string(name);
    if (counter_->resolvedNames_.count(key) == 0) {
      ++counter_->calls_;
      if (found) {
        counter_->resolvedNames_.insert(key);
      }
    }
  }

  // Values that are not objects pass unchanged; a null object stays null, because CountCalls
  // returns it as it is.
  Variant Wrapped(const Variant& value) const {
    if (value.GetType() != Variant::Type::Object) {
      return value;
    }
    return Variant(CountCalls(value.ToObject(), counter_));
  }

  // The served objects see only each other, never a wrapper.
  static std::vector<Variant> Unwrapped(const std::vector<Variant>& args) {
    std::vector<Variant> served;
    served.reserve(args.size());
    for (const Variant& arg : args) {
      // Only arguments that are CountedObject wrappers are replaced by their served object; every
      // other argument passes as it is.
      const auto* counted = arg.GetType() == Variant::Type::Object
                                ? dynamic_cast<const CountedObject*>(arg.ToObject().get())
                                : nullptr;
      served.push_back(counted ? Variant(counted->served_) : arg);
    }
    return served;
  }

  AutomationObjectPtr served_;
  std::shared_ptr<CallCounter> counter_;
  // Per wrapper, not per class: a new wrapper over the same object pays the type query again.
  bool typeAsked_ = false;
  std::vector<std::string> asked_;
};

AutomationObjectPtr CountCalls(AutomationObjectPtr object, std::shared_ptr<CallCounter> counter) {
  if (!object) {
    return object;
  }
  return std::make_shared<CountedObject>(std::move(object), std::move(counter));
}

// Returns typeid of the served object for a wrapper, so tests can check an object's class without
// knowing whether it is counted.
const std::type_info& ServedClass(const AutomationObject& object) {
  const auto* counted = dynamic_cast<const CountedObject*>(&object);
  if (!counted) {
    return typeid(object);
  }
  const AutomationObject& served = counted->Served();
  return typeid(served);
}

}  // namespace ravlen::test
