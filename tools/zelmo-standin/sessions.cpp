/*
 * Keeps open sessions in a map keyed by random cookie. Expired sessions are removed lazily: all of
 * them when a session opens, and a single one when its own cookie is looked up.
 */
#include "sessions.h"

#include "secrets.h"

namespace zelmo_standin {

std::string SessionStore::Open(Session session, Clock::time_point now) {
  std::erase_if(sessions_,
                [&](const auto& item) { return now - item.second.lastUsed > idleLimit_; });
  std::string cookie = RandomHex(32);
  sessions_.emplace(cookie, Entry{std::move(session), now});
  return cookie;
}

const Session* SessionStore::Find(std::string_view cookie, Clock::time_point now) {
  if (cookie.empty()) {
    return nullptr;
  }
  auto it = sessions_.find(cookie);
  if (it == sessions_.end()) {
    return nullptr;
  }
  // An idle time exactly equal to the limit still counts as live.
  if (now - it->second.lastUsed > idleLimit_) {
    sessions_.erase(it);
    return nullptr;
  }
  it->second.lastUsed = now;
  return &it->second.session;
}

void SessionStore::Close(std::string_view cookie) {
  auto it = sessions_.find(cookie);
  if (it != sessions_.end()) {
    sessions_.erase(it);
  }
}

}  // namespace zelmo_standin
