#include "sessions.h"

#include "secrets.h"

namespace zelmo_standin {

std::string SessionStore::Open(Session session) {
  std::string cookie = RandomHex(32);
  sessions_.emplace(cookie, std::move(session));
  return cookie;
}

const Session* SessionStore::Find(std::string_view cookie) const {
  if (cookie.empty()) {
    return nullptr;
  }
  auto it = sessions_.find(cookie);
  return it == sessions_.end() ? nullptr : &it->second;
}

void SessionStore::Close(std::string_view cookie) {
  auto it = sessions_.find(cookie);
  if (it != sessions_.end()) {
    sessions_.erase(it);
  }
}

}  // namespace zelmo_standin
