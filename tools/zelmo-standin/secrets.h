#pragma once

#include <string>
#include <string_view>

namespace zelmo_standin {

// Random bytes from OpenSSL as lower-case hex; used for every id, key and cookie we hand out.
std::string RandomHex(size_t bytes);

// A password kept as PBKDF2-HMAC-SHA256 over a random salt; both are raw bytes.
struct PasswordHash {
  std::string salt;
  std::string hash;
};

PasswordHash HashPassword(std::string_view password);
PasswordHash HashPassword(std::string_view password, std::string salt);

// Constant-time as far as the stored hash goes; the hash's cost is paid even for a wrong length.
bool VerifyPassword(std::string_view password, const PasswordHash& stored);

// Constant-time comparison of two secrets (session keys).
bool SecretsEqual(std::string_view a, std::string_view b);

std::string Sha256Hex(std::string_view data);

}  // namespace zelmo_standin
