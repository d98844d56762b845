#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zelmo_standin {

struct Session {
  std::string accountId, login, jsonKey;
};

// Open sessions by cookie value. They live in memory only: a restart logs everybody out.
// Not thread-safe: the caller serialises.
class SessionStore {
 public:
  // Returns the cookie value of the new session.
  std::string Open(Session session);
  const Session* Find(std::string_view cookie) const;
  void Close(std::string_view cookie);

 private:
  std::map<std::string, Session, std::less<>> sessions_;
};

}  // namespace zelmo_standin
