#include "zelmo/client/server_address.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <optional>

namespace ravlen {
namespace {

struct TCurlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
  void operator()(char* text) const { curl_free(text); }
};

}  // namespace

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    unsigned group = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size())
      group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size())
      group |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(group >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[group & 63] : '=';
  }
  return out;
}

TServerAddress::TServerAddress(const std::string& address) {
  std::unique_ptr<CURLU, TCurlFree> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) {
    return;
  }
  const auto part = [&](CURLUPart which, unsigned flags) -> std::optional<std::string> {
    char* text = nullptr;
    if (curl_url_get(parsed.get(), which, &text, flags) != CURLUE_OK || !text)
      return std::nullopt;
    std::unique_ptr<char, TCurlFree> owned(text);
    return std::string(text);
  };
  std::string scheme = part(CURLUPART_SCHEME, 0).value_or("");
  for (auto& c : scheme)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string host = part(CURLUPART_HOST, 0).value_or("");
  const std::string port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or("");
  if ((scheme != "http" && scheme != "https") || host.empty() || port.empty())
    return;
  server = host + ":" + port;
  hostLine = "Host: " + (port == "80" ? host : server);
  if (const auto user = part(CURLUPART_USER, CURLU_URLDECODE)) {
    const std::string password = part(CURLUPART_PASSWORD, CURLU_URLDECODE).value_or("");
    authorization = "Authorization: Basic " + Base64(*user + ":" + password);
    curl_url_set(parsed.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(parsed.get(), CURLUPART_PASSWORD, nullptr, 0);
  }
  const auto plain = part(CURLUPART_URL, 0);
  if (!plain)
    return;
  url = *plain;
  valid = true;
}

}  // namespace ravlen
