#pragma once

#include <chrono>
#include <map>
#include <string>
#include <string_view>

namespace zelmo_standin {

struct Session {
  std::string accountId, login, jsonKey;
};

// Open sessions by cookie value. They live in memory only: a restart logs everybody out. A session
// unused for longer than the idle limit ends, as on a real server.
// Not thread-safe: the caller serialises.
class SessionStore {
 public:
  using Clock = std::chrono::system_clock;

  explicit SessionStore(std::chrono::seconds idleLimit) : idleLimit_(idleLimit) {}

  // Returns the cookie value of the new session; ends the sessions that have been idle too long.
  std::string Open(Session session, Clock::time_point now);
  // The session of this cookie, which counts as used now; null when there is none or it expired.
  const Session* Find(std::string_view cookie, Clock::time_point now);
  void Close(std::string_view cookie);

 private:
  struct Entry {
    Session session;
    Clock::time_point lastUsed;
  };
  std::chrono::seconds idleLimit_;
  std::map<std::string, Entry, std::less<>> sessions_;
};

}  // namespace zelmo_standin
