#include "zelmo/client/http_client.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>

#include "ravlen_version.h"
#include "zelmo/client/http_error_texts.h"
#include "zelmo/client/server_address.h"

namespace ravlen {
namespace {

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TCurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
template <typename T>
using TCurlPtr = std::unique_ptr<T, TCurlDeleter>;
// CURL and CURLM may be the same type (void), so the multi handle has a deleter of its own.
struct TCurlMultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

using TClock = std::chrono::steady_clock;

struct TTransfer {
  std::string body;
  std::size_t maxBody = 0;
  bool tooLarge = false;
  bool nameMismatch = false;  // the certificate is good, but for another name
  std::string proxy;          // the proxy that the environment sets for this address, if any
  TCookieStore* cookies = nullptr;
  const char* caFile = nullptr;
  std::string caFileProblem;  // set when the company CA file could not be used
  std::chrono::milliseconds wait{};
  TClock::time_point lastMove = TClock::now();
  curl_off_t lastDown = 0, lastUp = 0;
  bool waitedTooLong = false;
  TClock::time_point deadline = TClock::time_point::max();
  bool tookTooLong = false;
  bool cancelled = false;
  // The request body, handed out as libcurl sends it; it may only be sent once.
  std::string_view upload;
  std::size_t uploaded = 0;
  bool resendRefused = false;
  // What the server's Keep-Alive line says about how long it keeps an idle connection.
  std::optional<long> serverIdleSeconds;
};

size_t OnRead(char* buffer, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<TTransfer*>(user);
  const size_t n = std::min(size * count, transfer->upload.size() - transfer->uploaded);
  std::memcpy(buffer, transfer->upload.data() + transfer->uploaded, n);
  transfer->uploaded += n;
  return n;
}

// libcurl sends a request again on a new connection when a reused one gave no answer at all; it
// rewinds the body only when some of it went out. Bytes of the body that went out may have
// reached the server, which may have carried the request out: then the call fails instead.
int OnSeek(void* user, curl_off_t offset, int origin) {
  auto* transfer = static_cast<TTransfer*>(user);
  if (offset == 0 && origin == SEEK_SET && transfer->uploaded == 0)
    return CURL_SEEKFUNC_OK;
  transfer->resendRefused = true;
  return CURL_SEEKFUNC_CANTSEEK;
}

// "Keep-Alive: timeout=5, max=100", in any letter case.
std::optional<long> KeepAliveTimeout(std::string_view line) {
  std::string lower(line);
  for (char& c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!lower.starts_with("keep-alive:"))
    return std::nullopt;
  const size_t at = lower.find("timeout=");
  if (at == std::string::npos)
    return std::nullopt;
  long seconds = 0;
  for (size_t i = at + 8; i < lower.size() && std::isdigit(static_cast<unsigned char>(lower[i]));
       ++i) {
    seconds = std::min(seconds * 10 + (lower[i] - '0'), 24L * 3600);
  }
  return seconds;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<TTransfer*>(user);
  if (size * count > transfer->maxBody - transfer->body.size()) {
    transfer->tooLarge = true;
    return 0;  // ends the transfer
  }
  transfer->body.append(data, size * count);
  transfer->lastMove = TClock::now();
  return size * count;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<TTransfer*>(user);
  transfer->cookies->TakeHeaderLine(std::string_view(data, size * count));
  if (auto seconds = KeepAliveTimeout(std::string_view(data, size * count)))
    transfer->serverIdleSeconds = seconds;
  transfer->lastMove = TClock::now();
  return size * count;
}

// The time-out is per wait: any byte moving either way starts it again, so a long transfer that
// keeps going is never cut. libcurl calls this at least once a second, also while idle.
int OnProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto* transfer = static_cast<TTransfer*>(user);
  const auto now = TClock::now();
  if (now > transfer->deadline) {
    transfer->tookTooLong = true;
    return 1;
  }
  if (down != transfer->lastDown || up != transfer->lastUp) {
    transfer->lastDown = down;
    transfer->lastUp = up;
    transfer->lastMove = now;
    return 0;
  }
  if (now - transfer->lastMove > transfer->wait) {
    transfer->waitedTooLong = true;
    return 1;
  }
  return 0;
}

// Adds the company CA file to the trust store that libcurl has filled with the system's.
CURLcode OnSslContext(CURL*, void* sslContext, void* user) {
  auto* transfer = static_cast<TTransfer*>(user);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
  if (std::FILE* file = std::fopen(transfer->caFile, "rb")) {
    std::fclose(file);
  } else {
    transfer->caFileProblem = std::generic_category().message(errno);
    return CURLE_SSL_CACERT_BADFILE;
  }
  ERR_clear_error();
  if (X509_STORE_load_locations(store, transfer->caFile, nullptr) != 1) {
    const char* why = ERR_reason_error_string(ERR_peek_last_error());
    transfer->caFileProblem = std::string("no PEM certificate in it: ") + (why ? why : "unknown");
    ERR_clear_error();
    return CURLE_SSL_CACERT_BADFILE;
  }
  return CURLE_OK;
}

// Runs the transfer as curl_easy_perform does, through `multi`, and also ends it as soon as
// `cancel` is set: Cancel() wakes the wait for the sockets, so the transfer does not run on to the
// next progress call. A transfer that has finished keeps its result.
CURLcode Perform(CURLM* multi, CURL* easy, const std::atomic<bool>& cancel, TTransfer& transfer) {
  CURLMcode code = curl_multi_add_handle(multi, easy);
  CURLcode result = CURLE_OK;
  while (code == CURLM_OK) {
    int running = 0;
    code = curl_multi_perform(multi, &running);
    if (code != CURLM_OK)
      break;
    if (running == 0) {
      int left = 0;
      if (const CURLMsg* message = curl_multi_info_read(multi, &left);
          message != nullptr && message->msg == CURLMSG_DONE) {
        result = message->data.result;
        break;
      }
    }
    if (cancel) {
      transfer.cancelled = true;
      break;
    }
    // At most a second, as curl_easy_perform waits, so that the progress calls keep coming.
    code = curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  curl_multi_remove_handle(multi, easy);
  if (code != CURLM_OK)
    return code == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
  return result;
}

// Whether a no_proxy list exempts host: "*", or an entry that is the host or a domain it lies in.
bool ProxyExempts(std::string_view list, std::string host) {
  const auto lower = [](std::string text) {
    for (char& c : text)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  host = lower(host);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  while (!list.empty()) {
    const size_t comma = list.find(',');
    std::string entry(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    std::erase_if(entry, [](char c) { return c == ' ' || c == '\t'; });
    entry = lower(entry);
    if (entry == "*")
      return true;
    if (!entry.empty() && entry.front() == '.')
      entry.erase(0, 1);
    if (entry.empty())
      continue;
    if (host == entry || (host.size() > entry.size() && host.ends_with(entry) &&
                          host[host.size() - entry.size() - 1] == '.'))
      return true;
  }
  return false;
}

// The proxy that libcurl takes from the environment for this address, by its rules: for http
// only the lower-case http_proxy, for https either spelling, then all_proxy; none when no_proxy
// exempts the host. Only for messages: libcurl reads the environment itself.
std::string ProxyFor(const std::string& url, const std::string& host) {
  const bool https = url.size() > 5 && (url[4] == 's' || url[4] == 'S');
  const char* names[] = {https ? "https_proxy" : "http_proxy", https ? "HTTPS_PROXY" : nullptr,
                         "all_proxy", "ALL_PROXY"};
  std::string proxy;
  for (const char* name : names) {
    if (name == nullptr)
      continue;
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
      proxy = value;
      break;
    }
  }
  if (proxy.empty())
    return proxy;
  const char* exempt = std::getenv("no_proxy");
  if (exempt == nullptr || *exempt == '\0')
    exempt = std::getenv("NO_PROXY");
  if (exempt != nullptr && ProxyExempts(exempt, host))
    return {};
  // Only the proxy's address: its user name and password stay out of every message.
  const size_t scheme = proxy.find("://");
  const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  const size_t end = proxy.find_first_of("/?#", start);
  std::string authority = proxy.substr(start, end == std::string::npos ? end : end - start);
  if (const size_t at = authority.rfind('@'); at != std::string::npos)
    authority.erase(0, at + 1);
  return authority;
}

// Line breaks inside a value would start a header line of their own.
std::string OneLine(std::string line) {
  std::erase_if(line, [](char c) { return c == '\r' || c == '\n'; });
  return line;
}

// What failed, in the terms that both transports share.
THttpFailure FailureOf(CURLcode code, const TTransfer& transfer) {
  if (transfer.tookTooLong)
    return THttpFailure::TookTooLong;
  if (transfer.waitedTooLong || code == CURLE_OPERATION_TIMEDOUT)
    return THttpFailure::TimedOut;
  if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
    return THttpFailure::TooLarge;
  if (transfer.nameMismatch)
    return THttpFailure::NameMismatch;
  if (!transfer.proxy.empty() && (code == CURLE_COULDNT_CONNECT || code == CURLE_RECV_ERROR ||
                                  code == CURLE_SEND_ERROR || code == CURLE_GOT_NOTHING))
    return THttpFailure::ProxyUnreachable;
  if (!transfer.caFileProblem.empty())
    return THttpFailure::CaFileUnreadable;
  switch (code) {
    case CURLE_URL_MALFORMAT:
      return THttpFailure::BadAddress;
    case CURLE_UNSUPPORTED_PROTOCOL:
      // The address was checked before; this is libcurl refusing what came back.
      return THttpFailure::NotHttp;
    case CURLE_COULDNT_RESOLVE_HOST:
      return THttpFailure::HostNotFound;
    case CURLE_COULDNT_RESOLVE_PROXY:
      return THttpFailure::ProxyNotFound;
    case CURLE_COULDNT_CONNECT:
      return THttpFailure::NoConnection;
    case CURLE_PEER_FAILED_VERIFICATION:
      return THttpFailure::CertificateUnverified;
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
      return THttpFailure::TrustStoreUnloadable;
    case CURLE_SSL_CONNECT_ERROR:
      return THttpFailure::TlsFailed;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_SEND_FAIL_REWIND:
      return THttpFailure::BrokeOff;
    default:
      return THttpFailure::Other;
  }
}

}  // namespace

struct THttpClient::TImpl {
  TCurlPtr<CURL> curl;
  // Made with the object and never replaced: Cancel() may wake it from another thread at any
  // time. It also holds libcurl's cached trust store.
  std::unique_ptr<CURLM, TCurlMultiDeleter> multi;
  // How long the server said it keeps an idle connection, from its last answer that said so.
  std::optional<long> serverIdleSeconds;
};

THttpClient::THttpClient(std::chrono::milliseconds timeout, std::size_t maxAnswerBytes)
    : timeout_(timeout), maxAnswerBytes_(maxAnswerBytes), impl_(std::make_unique<TImpl>()) {
  InitCurlOnce();
  impl_->multi.reset(curl_multi_init());
  if (const char* caFile = std::getenv(kCaFileVariable))
    caFile_ = caFile;
}

THttpClient::~THttpClient() = default;

void THttpClient::Cancel() {
  // The flag first: a transfer that wakes, or is about to wait, then sees it. curl_multi_wakeup is
  // the one libcurl call made for another thread.
  cancelled_ = true;
  if (impl_->multi)
    curl_multi_wakeup(impl_->multi.get());
}

THttpAnswer THttpClient::Post(const THttpRequest& request) {
  THttpAnswer answer;
  if (cancelled_) {
    answer.cancelled = true;
    answer.error = kCancelledText;
    return answer;
  }
  const TServerAddress address(request.url);
  if (!address.valid) {
    answer.error = kBadAddressText;
    return answer;
  }
  if (!impl_->curl)
    impl_->curl.reset(curl_easy_init());
  if (!impl_->curl || !impl_->multi) {
    answer.error = kClientNotStartedText;
    return answer;
  }
  CURL* h = impl_->curl.get();
  // Every option is set anew below; the reset keeps the cached trust store, the kept connection
  // (in the multi handle) and the TLS sessions for resuming.
  curl_easy_reset(h);

  TTransfer transfer;
  transfer.cookies = &cookies_;
  transfer.wait = timeout_.count() > 0 ? timeout_ : std::chrono::milliseconds(1);
  transfer.maxBody = maxAnswerBytes_;
  transfer.upload = request.body;

  // Header lines in the order the server has always seen. "Name:" with no value keeps libcurl
  // from adding a line of its own.
  std::vector<std::string> lines = {address.hostLine};
  if (!address.authorization.empty())
    lines.push_back(address.authorization);
  lines.insert(lines.end(), {"Accept:", "Expect:", "Keep-Alive: 300", "Connection: keep-alive"});
  if (!cookies_.Empty())
    lines.push_back("Cookie: " + cookies_.HeaderValue());
  lines.push_back(std::string("User-Agent: Ravlen/") + RAVLEN_VERSION);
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
    curl_slist* next = curl_slist_append(list, OneLine(line).c_str());
    if (!next) {
      curl_slist_free_all(list);
      answer.error = "ERROR: Out of memory while preparing the request";
      return answer;
    }
    list = next;
  }
  TCurlPtr<curl_slist> headers(list);

  char reason[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(h, CURLOPT_URL, address.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
  // A request without a body is whole once its header lines are out, and libcurl would send it
  // again unasked when a reused connection gives no answer: it gets a connection of its own.
  curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, request.body.empty() ? 1L : 0L);
  // Not reused once the server may already have dropped it.
  if (impl_->serverIdleSeconds && *impl_->serverIdleSeconds >= 2)
    curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, *impl_->serverIdleSeconds - 1);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_READFUNCTION, OnRead);
  curl_easy_setopt(h, CURLOPT_READDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, OnSeek);
  curl_easy_setopt(h, CURLOPT_SEEKDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  // An announced length beyond the limit fails before any of the body is read.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer.maxBody));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, reason);
  // Connecting (TLS handshake included) and every wait for data share one limit; a transfer
  // that keeps moving, however long, goes on.
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(transfer.wait.count()));
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
#ifdef _WIN32
  // There the system's trusted certificates live in the Windows certificate store.
  curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, long(CURLSSLOPT_NATIVE_CA));
#endif
  // The store of the system's certificates is loaded once and kept (the company CA file is added
  // to it again for each connection, which leaves a store that has it unchanged). libcurl caches
  // only a store read from the bundle file, so the certificate folder (the same certificates,
  // one file each) is left out.
  curl_easy_setopt(h, CURLOPT_CA_CACHE_TIMEOUT, -1L);
#ifndef _WIN32
  curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
#endif
  if (!caFile_.empty()) {
    transfer.caFile = caFile_.c_str();
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &transfer);
  }

  transfer.lastMove = TClock::now();
  const auto deadline = transfer.wait * kDeadlineFactor;
  transfer.deadline = transfer.lastMove + deadline;
  const CURLcode code = Perform(impl_->multi.get(), h, cancelled_, transfer);
  if (transfer.serverIdleSeconds)
    impl_->serverIdleSeconds = transfer.serverIdleSeconds;
  if (transfer.cancelled) {
    answer.cancelled = true;
    answer.error = kCancelledText;
    return answer;
  }
  if (code != CURLE_OK) {
    if (code == CURLE_PEER_FAILED_VERIFICATION) {
      // A chain that does not verify gives OpenSSL's reason. libcurl checks the name itself,
      // once the chain is good, and then reports 1 (unspecified); OpenSSL's own name check
      // reports a mismatch.
      long verified = -1;
      curl_easy_getinfo(h, CURLINFO_SSL_VERIFYRESULT, &verified);
      transfer.nameMismatch = verified == X509_V_OK || verified == X509_V_ERR_UNSPECIFIED ||
                              verified == X509_V_ERR_HOSTNAME_MISMATCH;
    }
    transfer.proxy = ProxyFor(address.url, HostOf(address.server));
    std::string why = reason[0] ? reason : curl_easy_strerror(code);
    if (transfer.waitedTooLong)
      why = "no data moved for " + DurationText(transfer.wait);
    if (transfer.tookTooLong)
      why = "the answer was still coming after " + DurationText(deadline);
    if (transfer.resendRefused)
      why = "the kept connection broke off after the request had gone out; it is not sent again";
    if (transfer.tooLarge)
      why = "more than " + std::to_string(transfer.maxBody) + " bytes";
    if (!transfer.caFileProblem.empty())
      why = transfer.caFileProblem;
    THttpFailureFacts facts;
    facts.what = FailureOf(code, transfer);
    facts.server = address.server;
    facts.wait = transfer.wait;
    facts.deadline = deadline;
    facts.maxAnswerBytes = transfer.maxBody;
    facts.proxy = transfer.proxy;
    facts.caFile = caFile_;
    answer.error = HttpErrorText(facts, std::move(why));
    return answer;
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status);
  answer.ok = true;
  answer.body = std::move(transfer.body);
  return answer;
}

}  // namespace ravlen
