/*
 * Sends one HTTP POST per call through libcurl, on a fresh connection each time, and returns the
 * status and body or an "ERROR: " message. Cookies from answer headers go into the client's cookie
 * store and are sent back with later requests. A PEM file named by RAVLEN_CA_FILE is added to the
 * system trust store for each request. Messages name only the server's host and port, and any user
 * name or password from the URL is masked in libcurl's reason.
 */
#include "server/http_client.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#include "ravlen_version.h"

namespace ravlen {
namespace {

constexpr const char* kCaFileVariable = "RAVLEN_CA_FILE";

void InitCurlOnce() {
  // curl_global_init is not thread-safe, so it runs once per process however many clients are
  // made.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One deleter serves every libcurl type; TCurlPtr picks the matching overload from the pointer
// type.
struct TCurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
  void operator()(char* text) const { curl_free(text); }
};
template <typename T>
using TCurlPtr = std::unique_ptr<T, TCurlDeleter>;

// Shared with the callbacks through their user pointer for one transfer; caFileFailed lets
// Describe blame the named CA file rather than the system certificates.
struct TTransfer {
  std::string body;
  TCookieStore* cookies = nullptr;
  const char* caFile = nullptr;
  bool caFileFailed = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  // Returning any count other than the one given makes libcurl abort the transfer.
  static_cast<TTransfer*>(user)->body.append(data, size * count);
  return size * count;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  // Every header line goes to the cookie store, including the status line and the lines of any
  // redirect answers.
  static_cast<TTransfer*>(user)->cookies->TakeHeaderLine(std::string_view(data, size * count));
  return size * count;
}

// Adds the company CA file to the trust store that libcurl has filled with the system's.
CURLcode OnSslContext(CURL*, void* sslContext, void* user) {
  auto* transfer = static_cast<TTransfer*>(user);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
  // On failure OpenSSL's error queue is cleared so the error does not surface in later OpenSSL
  // calls, and the returned code aborts the handshake.
  if (X509_STORE_load_locations(store, transfer->caFile, nullptr) != 1) {
    ERR_clear_error();
    transfer->caFileFailed = true;
    return CURLE_SSL_CACERT_BADFILE;
  }
  return CURLE_OK;
}

// Line breaks inside a value would start a header line of their own.
std::string OneLine(std::string line) {
  std::erase_if(line, [](char c) { return c == '\r' || c == '\n'; });
  return line;
}

// "host:port" of the URL for messages; never the user name or password it may carry.
std::string ServerName(const std::string& url) {
  TCurlPtr<CURLU> parsed(curl_url());
  // A URL libcurl cannot parse gives an empty name, and Describe then says only "the server".
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return {};
  }
  char* host = nullptr;
  char* port = nullptr;
  curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0);
  curl_url_get(parsed.get(), CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
  TCurlPtr<char> hostText(host), portText(port);
  std::string name = host ? host : "";
  if (port)
    name += std::string(":") + port;
  return name;
}

// libcurl's reason with any credentials of the URL taken out, in case a message quotes it.
std::string CleanReason(std::string reason, const std::string& url) {
  TCurlPtr<CURLU> parsed(curl_url());
  if (parsed && curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    // Both the raw and the decoded form of each credential are masked, since the reason may quote
    // either: "p%40ss" as well as "p@ss".
    for (const CURLUPart part : {CURLUPART_PASSWORD, CURLUPART_USER}) {
      for (const unsigned flags : {0u, unsigned(CURLU_URLDECODE)}) {
        char* raw = nullptr;
        if (curl_url_get(parsed.get(), part, &raw, flags) != CURLUE_OK || !raw)
          continue;
        TCurlPtr<char> secret(raw);
        const std::string_view text(raw);
        if (text.empty())
          continue;
        for (size_t at = reason.find(text); at != std::string::npos; at = reason.find(text, at)) {
          reason.replace(at, text.size(), "***");
          // Skipping past the "***" keeps a credential that "***" itself contains from being found
          // again without end.
          at += 3;
        }
      }
    }
  }
  // The reason goes inside parentheses on one line, so trailing line breaks are dropped.
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r'))
    reason.pop_back();
  return reason;
}

std::string Describe(CURLcode code, const std::string& server, long timeoutSeconds,
                     bool caFileFailed) {
  const std::string at = server.empty() ? std::string("the server") : "the server " + server;
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return "The server address is not a valid http or https address";
    case CURLE_COULDNT_RESOLVE_HOST:
      return "The server name could not be found; check the address";
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "The proxy server name could not be found";
    case CURLE_COULDNT_CONNECT:
      return "No connection to " + at + "; check the address and that the server is running";
    case CURLE_OPERATION_TIMEDOUT:
      return at + " did not answer within " + std::to_string(timeoutSeconds) + " seconds";
    case CURLE_PEER_FAILED_VERIFICATION:
      return "The certificate of " + at +
             " could not be verified; for a company CA name its PEM file in " + kCaFileVariable;
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
      // The file named by RAVLEN_CA_FILE failed only when OnSslContext said so; otherwise the
      // system's certificates could not be loaded.
      if (caFileFailed) {
        return std::string("The certificate file named by ") + kCaFileVariable +
               " could not be read";
      }
      return "The trusted certificates could not be loaded";
    case CURLE_SSL_CONNECT_ERROR:
      return "The secure (TLS) connection to " + at + " failed";
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
      return "The connection to " + at + " broke off";
    default:
      return "The request to " + at + " failed";
  }
}

}  // namespace

THttpClient::THttpClient(std::chrono::milliseconds timeout) : timeout_(timeout) {
  InitCurlOnce();
}

// Builds the header list, sets up the transfer, performs it and turns any libcurl failure into a
// message. An answer with any HTTP status, 4xx and 5xx included, counts as ok; only transport
// failures set error.
THttpAnswer THttpClient::Post(const THttpRequest& request) {
  THttpAnswer answer;
  TCurlPtr<CURL> curl(curl_easy_init());
  if (!curl) {
    answer.error = "ERROR: The HTTP client could not be started";
    return answer;
  }
  CURL* h = curl.get();

  TTransfer transfer;
  transfer.cookies = &cookies_;

  // Header lines: libcurl puts the request line, Host and Authorization first; our own follow in
  // the order the server has always seen. "Name:" with no value keeps libcurl from adding one.
  std::vector<std::string> lines = {"Accept:", "Expect:", "Keep-Alive: 300",
                                    "Connection: keep-alive"};
  if (!cookies_.Empty())
    lines.push_back("Cookie: " + cookies_.HeaderValue());
  lines.push_back(std::string("User-Agent: Ravlen/") + RAVLEN_VERSION);
  // With no body, the blank entries stop libcurl from adding its own Content-Type and
  // Content-Length.
  if (request.body.empty()) {
    lines.push_back("Content-Type:");
    lines.push_back("Content-Length:");
  } else {
    lines.push_back("Content-Type: " + request.contentType);
    lines.push_back("Content-Length: " + std::to_string(request.body.size()));
  }
  for (const auto& line : request.headerLines)
    lines.push_back(line);
  curl_slist* list = nullptr;
  for (const auto& line : lines) {
    // OneLine strips line breaks from every line, the caller's headerLines included. libcurl
    // copies each string, so the temporary may go.
    curl_slist* next = curl_slist_append(list, OneLine(line).c_str());
    if (!next) {
      // A failed append leaves the list as it was, so it is freed here before returning.
      curl_slist_free_all(list);
      answer.error = "ERROR: Out of memory while preparing the request";
      return answer;
    }
    list = next;
  }
  TCurlPtr<curl_slist> headers(list);

  // A limit of zero or less becomes 1 ms. The wait rounds up to whole seconds: 1500 ms gives 2 s,
  // 1 ms gives 1 s.
  const long timeoutMs = static_cast<long>(timeout_.count() > 0 ? timeout_.count() : 1);
  const long waitSeconds = (timeoutMs + 999) / 1000;
  char reason[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
  // With fresh connections and no reuse, each request opens and closes its own connection.
  curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  // Keeps libcurl from using signals for its timeouts, which would not suit a program with
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  // libcurl does not copy the body, so request.body must stay unchanged until curl_easy_perform
  // returns. The explicit size also lets a body contain NUL bytes.
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, reason);
  // Connecting (TLS handshake included) and every wait for data share one limit; a transfer
  // that keeps moving, however long, goes on.
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
  // The transfer is aborted when it moves less than one byte per second for the whole wait.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, waitSeconds);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  // 2 makes libcurl check that the certificate's name matches the host.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // Each request builds its trust store afresh, so a changed RAVLEN_CA_FILE takes effect.
  curl_easy_setopt(h, CURLOPT_CA_CACHE_TIMEOUT, 0L);
  const char* caFile = std::getenv(kCaFileVariable);
  // An empty variable counts as unset.
  if (caFile && *caFile) {
    transfer.caFile = caFile;
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &transfer);
  }

  const CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) {
    // libcurl's detailed reason from the error buffer, else its general text for the code.
    std::string why = reason[0] ? reason : curl_easy_strerror(code);
    answer.error =
        "ERROR: " + Describe(code, ServerName(request.url), waitSeconds, transfer.caFileFailed) +
        " (" + CleanReason(std::move(why), request.url) + ")";
    return answer;
  }
  // The status is read only after a completed transfer.
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status);
  answer.ok = true;
  answer.body = std::move(transfer.body);
  return answer;
}

}  // namespace ravlen
