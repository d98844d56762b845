#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "base/ole_date.h"
#include "base/regional_settings.h"

namespace ravlen {

class AutomationObject;
using AutomationObjectPtr = std::shared_ptr<AutomationObject>;

// A value as it crosses the automation boundary. Texts are UTF-8.
class Variant {
 public:
  enum class Type { Empty, Bool, Int32, Double, Text, Date, Object };

  Variant() = default;
  Variant(bool v) : value_(v) {}
  Variant(std::int32_t v) : value_(v) {}
  Variant(double v) : value_(v) {}
  Variant(std::string v) : value_(std::move(v)) {}
  Variant(const char* v) : value_(std::string(v)) {}
  Variant(OleDate v) : value_(v) {}
  Variant(AutomationObjectPtr v) : value_(std::move(v)) {}

  Type GetType() const { return static_cast<Type>(value_.index()); }
  bool IsEmpty() const { return GetType() == Type::Empty; }

  // Conversions as the automation layer converts; each throws EConvertError where no
  // conversion exists. The rules are documented with their definitions.
  // `settings` write a date; the fixed ones by default, where the value is a name or an id.
  std::string ToText(const RegionalSettings& settings = {}) const;
  std::int32_t ToInt32() const;
  bool ToBool() const;
  double ToDouble() const;
  // `settings` read a date given as text; the fixed ones by default.
  OleDate ToDate(const RegionalSettings& settings = {}) const;
  // Throws EOleException when the value holds no automation object.
  AutomationObjectPtr ToObject() const;

  bool operator==(const Variant& other) const;

 private:
  std::variant<std::monostate, bool, std::int32_t, double, std::string, OleDate,
               AutomationObjectPtr>
      value_;
};

}  // namespace ravlen
