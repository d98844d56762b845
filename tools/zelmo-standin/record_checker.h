#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "json.h"

namespace zelmo_standin {

// Collects the first problem of a record; each check names the member it is about.
class RecordChecker {
 public:
  explicit RecordChecker(const Json& record);
  const std::string& problem() const { return problem_; }
  bool ok() const { return problem_.empty(); }

  const Json* Member(std::string_view key) const;  // nullptr when missing
  void Fail(std::string message);
  void Wrong(std::string_view key, std::string_view expected, const Json& value);
  const Json* Required(std::string_view key);
  // Each check below looks at one member and records what is wrong with it.
  void ContainerId();
  void Text(std::string_view key, bool required = false);
  void DateTime(std::string_view key, bool required = false);
  // A count sent either as a JSON number or as a text of digits, within [low, high].
  void Count(std::string_view key, long low, long high);
  void OneOf(std::string_view key, std::initializer_list<std::string_view> allowed);
  void Boolean(std::string_view key);
  void StatusId();
  void Alarms();
  void Rule();
  void ExDates();

 private:
  const Json& record_;
  std::string problem_;
};

}  // namespace zelmo_standin
