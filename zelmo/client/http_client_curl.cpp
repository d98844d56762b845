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
#include <utility>

#include "zelmo/client/http_error_texts.h"
#include "zelmo/client/http_request_parts.h"
#include "zelmo/client/server_address.h"

#ifndef _WIN32
#include <poll.h>
#include <sys/socket.h>
#endif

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
  bool nameMismatch = false;                   // the certificate is good, but for another name
  curl_socket_t keptSocket = CURL_SOCKET_BAD;  // the connection libcurl keeps after it
  std::string proxy;  // the proxy that the environment sets for this address, if any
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
  // A request that changes nothing on the server may go out again until an answer begins.
  bool mayRepeat = false;
  bool answerBegun = false;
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
// reached the server, which may have carried the request out: then the call fails instead,
// unless the request changes nothing there.
int OnSeek(void* user, curl_off_t offset, int origin) {
  auto* transfer = static_cast<TTransfer*>(user);
  if (offset == 0 && origin == SEEK_SET &&
      (transfer->uploaded == 0 || (transfer->mayRepeat && !transfer->answerBegun))) {
    transfer->uploaded = 0;
    return CURL_SEEKFUNC_OK;
  }
  transfer->resendRefused = true;
  return CURL_SEEKFUNC_CANTSEEK;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<TTransfer*>(user);
  if (size * count > transfer->maxBody - transfer->body.size()) {
    transfer->tooLarge = true;
    return 0;  // ends the transfer
  }
  transfer->body.append(data, size * count);
  transfer->answerBegun = true;
  transfer->lastMove = TClock::now();
  return size * count;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<TTransfer*>(user);
  transfer->answerBegun = true;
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
        // The connection as libcurl keeps it for the next request, if it does; asked while the
        // transfer is still in the multi handle, which holds the connections.
        curl_easy_getinfo(easy, CURLINFO_ACTIVESOCKET, &transfer.keptSocket);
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

// Whether a failed transfer may be sent once more on a new connection: the request changes
// nothing on the server, it went out on a reused connection (none was made for it), and the
// connection broke before a byte of an answer came.
bool MayGoAgain(CURLcode code, CURL* easy, const TTransfer& transfer) {
  if (!transfer.mayRepeat || transfer.answerBegun || transfer.cancelled || transfer.waitedTooLong ||
      transfer.tookTooLong)
    return false;
  long connects = -1;
  curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &connects);
  return connects == 0 && (code == CURLE_GOT_NOTHING || code == CURLE_RECV_ERROR ||
                           code == CURLE_SEND_ERROR || code == CURLE_SEND_FAIL_REWIND);
}

}  // namespace

struct THttpClient::TImpl {
  TCurlPtr<CURL> curl;
  // Made with the object and never replaced: Cancel() may wake it from another thread at any
  // time. It also holds libcurl's cached trust store and the kept connection.
  std::unique_ptr<CURLM, TCurlMultiDeleter> multi;
  // How long the server said it keeps an idle connection, from its last answer that said so.
  std::optional<long> serverIdleSeconds;
  // The socket of the kept connection, as the last transfer left it; only libcurl closes it, and
  // only inside our own calls of the multi handle, so it stays open between two requests.
  curl_socket_t keptSocket = CURL_SOCKET_BAD;

  // One try of the request; `again` set when it may go out once more on a new connection.
  THttpAnswer Attempt(THttpClient& client, const THttpRequest& request, bool fresh, bool& again);
  bool DropKeptConnectionIfDirty();
  CURLcode SetOptions(const THttpClient& client, const THttpRequest& request,
                      const TServerAddress& address, bool fresh, curl_slist* headers, char* reason,
                      TTransfer& transfer);
  THttpAnswer Failure(const THttpClient& client, CURLcode code, const TServerAddress& address,
                      const char* reason, TTransfer& transfer);
};

// A kept connection on which something is waiting before we asked: bytes no request asked for
// (a second, late answer of a server or proxy), or the server's close. Either way it is done
// with: it is shut down, so that libcurl finds it dead and closes it, and the next request goes
// out on a new connection instead of reading those bytes as its answer.
bool THttpClient::TImpl::DropKeptConnectionIfDirty() {
  const curl_socket_t socket = std::exchange(keptSocket, CURL_SOCKET_BAD);
  if (socket == CURL_SOCKET_BAD)
    return false;
#ifdef _WIN32
  WSAPOLLFD waiting{socket, POLLRDNORM, 0};
  if (WSAPoll(&waiting, 1, 0) <= 0)
    return false;
  shutdown(socket, SD_BOTH);
#else
  pollfd waiting{socket, POLLIN, 0};
  if (poll(&waiting, 1, 0) <= 0)
    return false;
  shutdown(socket, SHUT_RDWR);
#endif
  return true;
}

CURLcode THttpClient::TImpl::SetOptions(const THttpClient& client, const THttpRequest& request,
                                        const TServerAddress& address, bool fresh,
                                        curl_slist* headers, char* reason, TTransfer& transfer) {
  CURL* h = curl.get();
  CURLcode code = CURLE_OK;
  // Every option counts: one that libcurl refuses fails the call rather than going without it.
  const auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK)
      code = curl_easy_setopt(h, option, value);
  };
  set(CURLOPT_URL, address.url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
  // A request without a body is whole once its header lines are out, and libcurl would send it
  // again unasked when a reused connection gives no answer: it gets a connection of its own.
  set(CURLOPT_FRESH_CONNECT, fresh || request.body.empty() ? 1L : 0L);
  // Not reused once the server may already have dropped it.
  if (serverIdleSeconds && *serverIdleSeconds >= 2)
    set(CURLOPT_MAXAGE_CONN, *serverIdleSeconds - 1);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_POST, 1L);
  set(CURLOPT_READFUNCTION, OnRead);
  set(CURLOPT_READDATA, &transfer);
  set(CURLOPT_SEEKFUNCTION, OnSeek);
  set(CURLOPT_SEEKDATA, &transfer);
  set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
  set(CURLOPT_HTTPHEADER, headers);
  // An announced length beyond the limit fails before any of the body is read.
  set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer.maxBody));
  set(CURLOPT_WRITEFUNCTION, OnBody);
  set(CURLOPT_WRITEDATA, &transfer);
  set(CURLOPT_HEADERFUNCTION, OnHeader);
  set(CURLOPT_HEADERDATA, &transfer);
  set(CURLOPT_ERRORBUFFER, reason);
  // Connecting (TLS handshake included) and every wait for data share one limit; a transfer
  // that keeps moving, however long, goes on.
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(transfer.wait.count()));
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_XFERINFOFUNCTION, OnProgress);
  set(CURLOPT_XFERINFODATA, &transfer);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  // Whatever the system's TLS library would still accept: nothing older than TLS 1.2.
  set(CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
#ifdef _WIN32
  // There the system's trusted certificates live in the Windows certificate store.
  set(CURLOPT_SSL_OPTIONS, long(CURLSSLOPT_NATIVE_CA));
#endif
  // The store of the system's certificates is loaded once and kept (the company CA file is added
  // to it again for each connection, which leaves a store that has it unchanged). libcurl caches
  // only a store read from the bundle file, so the certificate folder (the same certificates,
  // one file each) is left out.
  set(CURLOPT_CA_CACHE_TIMEOUT, -1L);
#ifndef _WIN32
  set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
#endif
  if (!client.caFile_.empty()) {
    transfer.caFile = client.caFile_.c_str();
    set(CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
    set(CURLOPT_SSL_CTX_DATA, &transfer);
  }
  return code;
}

THttpAnswer THttpClient::TImpl::Failure(const THttpClient& client, CURLcode code,
                                        const TServerAddress& address, const char* reason,
                                        TTransfer& transfer) {
  CURL* h = curl.get();
  if (code == CURLE_PEER_FAILED_VERIFICATION) {
    // A chain that does not verify gives OpenSSL's reason. libcurl checks the name itself,
    // once the chain is good, and then reports 1 (unspecified); OpenSSL's own name check
    // reports a mismatch.
    long verified = -1;
    curl_easy_getinfo(h, CURLINFO_SSL_VERIFYRESULT, &verified);
    transfer.nameMismatch = verified == X509_V_OK || verified == X509_V_ERR_UNSPECIFIED ||
                            verified == X509_V_ERR_HOSTNAME_MISMATCH;
  }
  // Only for the message: libcurl reads the environment itself, by the same rules.
  transfer.proxy = EnvironmentProxyFor(address.url, HostOf(address.server),
                                       [](const char* name) { return std::getenv(name); });
  const auto deadline = transfer.wait * kDeadlineFactor;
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
  facts.caFile = client.caFile_;
  THttpAnswer answer;
  answer.error = HttpErrorText(facts, std::move(why));
  answer.cause = CauseOf(facts.what);
  return answer;
}

THttpClient::THttpClient(THttpClientOptions options)
    : timeout_(options.timeout),
      maxAnswerBytes_(options.maxAnswerBytes),
      caFile_(std::move(options.caFile)),
      impl_(std::make_unique<TImpl>()) {
  InitCurlOnce();
  impl_->multi.reset(curl_multi_init());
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
  bool again = false;
  THttpAnswer answer = impl_->Attempt(*this, request, false, again);
  if (again)
    answer = impl_->Attempt(*this, request, true, again);
  return answer;
}

THttpAnswer THttpClient::TImpl::Attempt(THttpClient& client, const THttpRequest& request,
                                        bool fresh, bool& again) {
  again = false;
  THttpAnswer answer;
  if (client.cancelled_) {
    answer.cancelled = true;
    answer.error = kCancelledText;
    return answer;
  }
  const TServerAddress address(request.url);
  if (!address.valid) {
    answer.error = kBadAddressText;
    return answer;
  }
  if (!curl)
    curl.reset(curl_easy_init());
  if (!curl || !multi) {
    answer.error = kClientNotStartedText;
    return answer;
  }
  CURL* h = curl.get();
  // Every option is set anew below; the reset keeps the cached trust store, the kept connection
  // (in the multi handle) and the TLS sessions for resuming.
  curl_easy_reset(h);
  fresh = DropKeptConnectionIfDirty() || fresh;

  TTransfer transfer;
  transfer.cookies = &client.cookies_;
  transfer.wait = client.timeout_.count() > 0 ? client.timeout_ : std::chrono::milliseconds(1);
  transfer.maxBody = client.maxAnswerBytes_;
  transfer.upload = request.body;
  transfer.mayRepeat = request.mayRepeat && !fresh;

  curl_slist* list = nullptr;
  for (const auto& line :
       RequestHeaderLines(address, client.cookies_, request, THeaderDefaults::Suppress)) {
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (!next) {
      curl_slist_free_all(list);
      answer.error = "ERROR: Out of memory while preparing the request";
      return answer;
    }
    list = next;
  }
  TCurlPtr<curl_slist> headers(list);

  char reason[CURL_ERROR_SIZE] = {};
  if (const CURLcode code =
          SetOptions(client, request, address, fresh, headers.get(), reason, transfer);
      code != CURLE_OK) {
    answer.error = std::string(kClientNotStartedText) + " (" + curl_easy_strerror(code) + ")";
    return answer;
  }

  transfer.lastMove = TClock::now();
  transfer.deadline = transfer.lastMove + transfer.wait * kDeadlineFactor;
  const CURLcode code = Perform(multi.get(), h, client.cancelled_, transfer);
  keptSocket = transfer.keptSocket;
  if (transfer.serverIdleSeconds)
    serverIdleSeconds = transfer.serverIdleSeconds;
  if (transfer.cancelled) {
    answer.cancelled = true;
    answer.error = kCancelledText;
    return answer;
  }
  if (code != CURLE_OK) {
    again = !fresh && MayGoAgain(code, h, transfer);
    return Failure(client, code, address, reason, transfer);
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status);
  answer.ok = true;
  answer.body = std::move(transfer.body);
  return answer;
}

}  // namespace ravlen
