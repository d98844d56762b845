/*
 * Produces random hex ids, salted PBKDF2-HMAC-SHA256 password hashes and comparisons of secrets,
 * all on OpenSSL. HashPassword without a salt draws a fresh one. VerifyPassword reruns the hash
 * with the stored salt and then compares the two results with SecretsEqual.
 */
#include "secrets.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <stdexcept>
#include <vector>

namespace zelmo_standin {

namespace {

// Changing kIterations or kHashBytes makes every stored hash stop verifying.
constexpr int kIterations = 20000;
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;

// Writes the high nibble first, two lower-case digits per byte: byte 0xa5 becomes "a5", so the
// text is twice as long as the data.
std::string ToHex(const unsigned char* data, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text(size * 2, '0');
  for (size_t i = 0; i < size; ++i) {
    text[2 * i] = kDigits[data[i] >> 4];
    text[2 * i + 1] = kDigits[data[i] & 0x0f];
  }
  return text;
}

// Throws instead of returning anything when OpenSSL cannot produce random bytes.
std::string RandomBytes(size_t bytes) {
  std::string data(bytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(data.data()), static_cast<int>(bytes)) != 1) {
    throw std::runtime_error("no random bytes available");
  }
  return data;
}

}  // namespace

std::string RandomHex(size_t bytes) {
  const std::string data = RandomBytes(bytes);
  return ToHex(reinterpret_cast<const unsigned char*>(data.data()), data.size());
}

PasswordHash HashPassword(std::string_view password) {
  return HashPassword(password, RandomBytes(kSaltBytes));
}

PasswordHash HashPassword(std::string_view password, std::string salt) {
  PasswordHash result;
  result.salt = std::move(salt);
  result.hash.assign(kHashBytes, '\0');
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(result.salt.data()),
                        static_cast<int>(result.salt.size()), kIterations, EVP_sha256(),
                        static_cast<int>(kHashBytes),
                        reinterpret_cast<unsigned char*>(result.hash.data())) != 1) {
    throw std::runtime_error("password hashing failed");
  }
  return result;
}

bool VerifyPassword(std::string_view password, const PasswordHash& stored) {
  const PasswordHash computed = HashPassword(password, stored.salt);
  return SecretsEqual(computed.hash, stored.hash);
}

// A length mismatch returns at once; equal lengths go to CRYPTO_memcmp, whose running time does
// not depend on where the bytes differ.
bool SecretsEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string Sha256Hex(std::string_view data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  return ToHex(digest, sizeof digest);
}

}  // namespace zelmo_standin
