// THttpClient over WinHTTP, Windows' own HTTP stack. The session runs in WinHTTP's asynchronous
// mode: the calling thread waits for each step on a condition variable, so that Cancel() can end
// the wait at once from any thread (a blocked synchronous call would run on to its time-out).
// windows.h first: the others build on it.
#include <windows.h>

#include <wincrypt.h>
#include <winhttp.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/utf8_win.h"
#include "ravlen_version.h"
#include "zelmo/client/http_client.h"
#include "zelmo/client/http_error_texts.h"
#include "zelmo/client/http_request_parts.h"
#include "zelmo/client/server_address.h"

namespace ravlen {
namespace {

constexpr DWORD kReadPiece = 64 * 1024;

// Header bytes go to WinHTTP one byte a character, which it writes back out as those bytes.
std::wstring Widened(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  for (const char c : bytes)
    out += static_cast<wchar_t>(static_cast<unsigned char>(c));
  return out;
}

struct TInternetCloser {
  void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using TInternet = std::unique_ptr<void, TInternetCloser>;

struct TStoreCloser {
  void operator()(HCERTSTORE store) const { CertCloseStore(store, 0); }
};
using TStore = std::unique_ptr<void, TStoreCloser>;

struct TChainFree {
  void operator()(PCCERT_CHAIN_CONTEXT chain) const { CertFreeCertificateChain(chain); }
};
struct TCertFree {
  void operator()(PCCERT_CONTEXT cert) const { CertFreeCertificateContext(cert); }
};

// The certificates of a PEM file in a store of their own, in memory.
TStore LoadPemStore(const std::string& path, std::string& problem) {
  std::FILE* file = _wfopen(Utf8ToWide(path).c_str(), L"rb");
  if (file == nullptr) {
    problem = std::generic_category().message(errno);
    return nullptr;
  }
  std::string text;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    text.append(buffer, got);
  std::fclose(file);

  TStore store(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr));
  if (!store) {
    problem = "no certificate store";
    return nullptr;
  }
  constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
  constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
  int added = 0;
  for (size_t at = text.find(kBegin); at != std::string::npos; at = text.find(kBegin, at + 1)) {
    const size_t end = text.find(kEnd, at);
    if (end == std::string::npos)
      break;
    const std::string block = text.substr(at, end + kEnd.size() - at);
    DWORD size = 0;
    if (!CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()),
                              CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr))
      continue;
    std::vector<BYTE> der(size);
    if (!CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()),
                              CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr))
      continue;
    if (CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING | PKCS_7_ASN_ENCODING,
                                         der.data(), size, CERT_STORE_ADD_USE_EXISTING, nullptr))
      ++added;
  }
  if (added == 0) {
    problem = "no PEM certificate in it";
    return nullptr;
  }
  return store;
}

// How one exchange stands, shared by the calling thread and WinHTTP's callbacks: whichever ends
// last frees it (the callbacks hold it until WinHTTP says the request handle is closing).
struct TExchange {
  std::mutex mutex;
  std::condition_variable changed;
  HINTERNET request = nullptr;  // until closed
  bool stepDone = false;
  DWORD error = 0;          // of the step that failed
  DWORD secureFailure = 0;  // WINHTTP_CALLBACK_STATUS_FLAG_* of a refused certificate
  DWORD bytesRead = 0;
  bool cancelled = false;
  bool timedOut = false;  // the call's deadline passed
  // Whether this request made a connection of its own, and whether any of it was sent: a request
  // on a reused connection that failed before it was sent may go out again on a new one.
  bool connected = false;
  bool sent = false;
  // Whether any byte of an answer came: until then a request that changes nothing on the server
  // may go out again.
  bool answerBegun = false;
  // Set by our own certificate check, which WinHTTP's verdict does not cover.
  std::optional<THttpFailure> certificateFailure;
  std::string certificateReason;

  std::string body;  // the request body, kept until WinHTTP is done with it
  std::vector<char> buffer = std::vector<char>(kReadPiece);
  HCERTSTORE caStore = nullptr;  // a duplicate, closed with the exchange
  std::wstring hostName;

  ~TExchange() {
    if (caStore)
      CertCloseStore(caStore, 0);
  }

  // The request handle is closed once, by whoever comes first: the end of the call, Cancel(),
  // or a certificate check that failed. Never under the lock: closing may call back at once.
  void Close() {
    HINTERNET handle = nullptr;
    {
      std::lock_guard lock(mutex);
      std::swap(handle, request);
    }
    if (handle)
      WinHttpCloseHandle(handle);
  }

  void Finish(DWORD failure) {
    {
      std::lock_guard lock(mutex);
      error = failure;
      stepDone = true;
    }
    changed.notify_all();
  }
};
using TExchangePtr = std::shared_ptr<TExchange>;

// The server's certificate against the system's roots plus the CA file: WinHTTP has let an
// unknown root pass, so the chain must end in a certificate of the file, and be good otherwise
// (dates, usage, and the host name, which WinHTTP checks as well).
void CheckCertificate(TExchange& exchange, HINTERNET request) {
  PCCERT_CONTEXT raw = nullptr;
  DWORD size = sizeof raw;
  if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &raw, &size) || !raw) {
    exchange.certificateFailure = THttpFailure::CertificateUnverified;
    exchange.certificateReason = "no server certificate";
    return;
  }
  std::unique_ptr<const CERT_CONTEXT, TCertFree> cert(raw);
  TStore extra(CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr));
  if (extra) {
    CertAddStoreToCollection(extra.get(), exchange.caStore, 0, 0);
    if (cert->hCertStore)
      CertAddStoreToCollection(extra.get(), cert->hCertStore, 0, 0);
  }
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  LPSTR serverAuth = const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH);
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = &serverAuth;
  PCCERT_CHAIN_CONTEXT rawChain = nullptr;
  if (!CertGetCertificateChain(nullptr, cert.get(), nullptr, extra.get(), &para, 0, nullptr,
                               &rawChain) ||
      !rawChain) {
    exchange.certificateFailure = THttpFailure::CertificateUnverified;
    exchange.certificateReason = "no certificate chain";
    return;
  }
  std::unique_ptr<const CERT_CHAIN_CONTEXT, TChainFree> chain(rawChain);
  const DWORD errors = chain->TrustStatus.dwErrorStatus;
  if (errors & ~DWORD{CERT_TRUST_IS_UNTRUSTED_ROOT}) {
    exchange.certificateFailure = THttpFailure::CertificateUnverified;
    exchange.certificateReason = (errors & CERT_TRUST_IS_NOT_TIME_VALID)
                                     ? "the certificate has expired or is not yet valid"
                                     : "the certificate chain is not valid";
    return;
  }
  if (errors & CERT_TRUST_IS_UNTRUSTED_ROOT) {
    const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[chain->cChain - 1];
    PCCERT_CONTEXT root = simple->rgpElement[simple->cElement - 1]->pCertContext;
    PCCERT_CONTEXT found =
        CertFindCertificateInStore(exchange.caStore, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                   CERT_FIND_EXISTING, root, nullptr);
    if (!found) {
      exchange.certificateFailure = THttpFailure::CertificateUnverified;
      exchange.certificateReason = "self-signed certificate in certificate chain";
      return;
    }
    CertFreeCertificateContext(found);
  }
  // The chain is trusted now; the name is checked by the SSL policy with the unknown root let
  // through, as the chain ends in the CA file.
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.fdwChecks = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
  ssl.pwszServerName = exchange.hostName.data();
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  policy.dwFlags = CERT_CHAIN_POLICY_ALLOW_UNKNOWN_CA_FLAG;
  policy.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &status)) {
    exchange.certificateFailure = THttpFailure::CertificateUnverified;
    exchange.certificateReason = "the certificate could not be checked";
  } else if (status.dwError == static_cast<DWORD>(CERT_E_CN_NO_MATCH)) {
    exchange.certificateFailure = THttpFailure::NameMismatch;
    exchange.certificateReason = "the certificate is for another name";
  } else if (status.dwError != 0 && status.dwError != static_cast<DWORD>(CERT_E_UNTRUSTEDROOT)) {
    exchange.certificateFailure = THttpFailure::CertificateUnverified;
    exchange.certificateReason = "the certificate is not valid for this server";
  }
}

void CALLBACK OnStatus(HINTERNET handle, DWORD_PTR context, DWORD status, void* info,
                       DWORD infoLength) {
  if (context == 0)
    return;
  auto* holder = reinterpret_cast<TExchangePtr*>(context);
  TExchange& exchange = **holder;
  switch (status) {
    case WINHTTP_CALLBACK_STATUS_SENDING_REQUEST:
      // The handshake is done and not a byte of the request has gone out.
      if (exchange.caStore) {
        CheckCertificate(exchange, handle);
        if (exchange.certificateFailure) {
          exchange.Close();
          exchange.Finish(ERROR_WINHTTP_SECURE_FAILURE);
        }
      }
      break;
    case WINHTTP_CALLBACK_STATUS_CONNECTED_TO_SERVER: {
      std::lock_guard lock(exchange.mutex);
      exchange.connected = true;
      break;
    }
    case WINHTTP_CALLBACK_STATUS_REQUEST_SENT: {
      std::lock_guard lock(exchange.mutex);
      exchange.sent =
          exchange.sent || (info && infoLength >= sizeof(DWORD) && *static_cast<DWORD*>(info) > 0);
      break;
    }
    case WINHTTP_CALLBACK_STATUS_RESPONSE_RECEIVED: {
      std::lock_guard lock(exchange.mutex);
      exchange.answerBegun = exchange.answerBegun || (info && infoLength >= sizeof(DWORD) &&
                                                      *static_cast<DWORD*>(info) > 0);
      break;
    }
    case WINHTTP_CALLBACK_STATUS_SECURE_FAILURE:
      if (info && infoLength >= sizeof(DWORD)) {
        std::lock_guard lock(exchange.mutex);
        exchange.secureFailure = *static_cast<DWORD*>(info);
      }
      break;
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
      exchange.Finish(0);
      break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE: {
      {
        std::lock_guard lock(exchange.mutex);
        exchange.bytesRead = infoLength;
      }
      exchange.Finish(0);
      break;
    }
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR: {
      const auto* result = static_cast<WINHTTP_ASYNC_RESULT*>(info);
      exchange.Finish(result && result->dwError != 0 ? result->dwError
                                                     : ERROR_WINHTTP_INTERNAL_ERROR);
      break;
    }
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
      // The last call for this request: WinHTTP is done with the exchange.
      exchange.Finish(ERROR_WINHTTP_OPERATION_CANCELLED);
      delete holder;
      break;
    default:
      break;
  }
}

// WinHTTP's own text for an error, when it has one.
std::string ErrorReason(DWORD code) {
  std::string reason = "WinHTTP error " + std::to_string(code);
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length > 0 && text) {
    std::string message = WideToUtf8(std::wstring_view(text, length));
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
      message.pop_back();
    if (!message.empty())
      reason += ": " + message;
  }
  if (text)
    LocalFree(text);
  return reason;
}

THttpFailure FailureOf(DWORD code, DWORD secureFailure, bool viaProxy) {
  // What WinHTTP found wrong with the certificate says more than the error of the call, which
  // may be no more than a failed secure channel.
  if (secureFailure & WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID)
    return THttpFailure::NameMismatch;
  if (secureFailure &
      (WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA | WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID |
       WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT | WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED |
       WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED |
       WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE))
    return THttpFailure::CertificateUnverified;
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT:  // Wine passes the socket's own error on
      return THttpFailure::TimedOut;
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return viaProxy ? THttpFailure::ProxyNotFound : THttpFailure::HostNotFound;
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case WSAECONNREFUSED:
      return viaProxy ? THttpFailure::ProxyUnreachable : THttpFailure::NoConnection;
    case ERROR_WINHTTP_CONNECTION_ERROR:
    case WSAECONNRESET:
    case WSAECONNABORTED:
      return viaProxy ? THttpFailure::ProxyUnreachable : THttpFailure::BrokeOff;
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      // Also what a connection closed without a byte of answer gives.
      return THttpFailure::NoHttpAnswer;
    case ERROR_WINHTTP_INVALID_URL:
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
      return THttpFailure::BadAddress;
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
      return THttpFailure::NameMismatch;
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
      return THttpFailure::CertificateUnverified;
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
      return THttpFailure::TlsFailed;
    case ERROR_WINHTTP_SECURE_FAILURE:
      if (secureFailure & WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID)
        return THttpFailure::NameMismatch;
      if (secureFailure & WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR)
        return THttpFailure::TlsFailed;
      return THttpFailure::CertificateUnverified;
    default:
      return THttpFailure::Other;
  }
}

std::string FromWide(const wchar_t* text) {
  return text ? WideToUtf8(text) : std::string();
}

// The protocols a secure connection may use: TLS 1.2 and, where this Windows knows it, 1.3; never
// what a Windows that still allows them would take by default (SSL 3, TLS 1.0 and 1.1).
bool SetTlsFloor(HINTERNET session) {
  DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
#ifdef WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3
  // Windows before 11 refuses the flag of TLS 1.3: then TLS 1.2 alone.
  DWORD withTls13 = protocols | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
  if (WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &withTls13, sizeof withTls13))
    return true;
#endif
  return WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols) !=
         FALSE;
}

// A failed try, in the texts both transports share.
THttpAnswer FailedAnswer(THttpFailureFacts facts, THttpFailure what, std::string reason) {
  facts.what = what;
  THttpAnswer answer;
  answer.error = HttpErrorText(facts, std::move(reason));
  answer.cause = CauseOf(what);
  return answer;
}

THttpAnswer CancelledAnswer() {
  THttpAnswer answer;
  answer.cancelled = true;
  answer.error = kCancelledText;
  return answer;
}

THttpAnswer NotStartedAnswer() {
  THttpAnswer answer;
  answer.error = kClientNotStartedText;
  return answer;
}

// Our own cookies, redirects and credentials only; the proxy chosen; resolving, connecting (the
// TLS handshake included), sending and every wait for data under one limit. The connection
// stays in the session's pool for the next request.
void SetRequestOptions(HINTERNET handle, bool ownCaCheck, const std::string& proxyAddress,
                       std::chrono::milliseconds wait) {
  DWORD features =
      WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_AUTHENTICATION;
  WinHttpSetOption(handle, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);
  DWORD autoLogon = WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH;
  WinHttpSetOption(handle, WINHTTP_OPTION_AUTOLOGON_POLICY, &autoLogon, sizeof autoLogon);
  if (ownCaCheck) {
    // Our own check (CheckCertificate) decides about the root; WinHTTP still checks the rest.
    DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
    WinHttpSetOption(handle, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags);
  }
  std::wstring proxyWide;
  WINHTTP_PROXY_INFO proxy{};
  proxy.dwAccessType = WINHTTP_ACCESS_TYPE_NO_PROXY;
  if (!proxyAddress.empty()) {
    proxyWide = Utf8ToWide(proxyAddress);
    proxy.dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
    proxy.lpszProxy = proxyWide.data();
  }
  WinHttpSetOption(handle, WINHTTP_OPTION_PROXY, &proxy, sizeof proxy);
  const int ms = static_cast<int>(std::min<long long>(wait.count(), 0x7fffffff));
  WinHttpSetTimeouts(handle, ms, ms, ms, ms);
  DWORD responseTimeout = static_cast<DWORD>(ms);
  WinHttpSetOption(handle, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseTimeout,
                   sizeof responseTimeout);
}

// Header lines in the order the server has always seen; WinHTTP adds its own only where one of
// ours is missing. Header bytes go one byte a character.
bool AddHeaderLines(HINTERNET handle, const std::vector<std::string>& lines) {
  std::string block;
  for (const auto& line : lines)
    block += line + "\r\n";
  const std::wstring blockWide = Widened(block);
  return WinHttpAddRequestHeaders(handle, blockWide.c_str(), static_cast<DWORD>(blockWide.size()),
                                  WINHTTP_ADDREQ_FLAG_ADD) != FALSE;
}

// One step of the exchange: started by `start`, over when a callback says so, Cancel() comes or
// the call's deadline passes (which closes the request handle). The step's error, 0 when it went
// well; nullopt when it was cancelled.
template <typename TStart>
std::optional<DWORD> RunStep(TExchange& exchange, std::chrono::steady_clock::time_point endBy,
                             TStart start) {
  {
    std::lock_guard lock(exchange.mutex);
    exchange.stepDone = false;
    exchange.error = 0;
  }
  if (!start()) {
    const DWORD code = GetLastError();
    std::lock_guard lock(exchange.mutex);
    if (exchange.cancelled)
      return std::nullopt;
    return code != 0 ? code : DWORD{ERROR_WINHTTP_INTERNAL_ERROR};
  }
  std::unique_lock lock(exchange.mutex);
  if (!exchange.changed.wait_until(lock, endBy,
                                   [&] { return exchange.stepDone || exchange.cancelled; })) {
    exchange.timedOut = true;
    lock.unlock();
    exchange.Close();
    return DWORD{ERROR_WINHTTP_TIMEOUT};
  }
  if (exchange.cancelled)
    return std::nullopt;
  return exchange.error;
}

// The status and, into the cookie store, the Set-Cookie lines of the answer's head.
DWORD TakeAnswerHead(HINTERNET handle, TCookieStore& cookies) {
  DWORD status = 0;
  DWORD size = sizeof status;
  WinHttpQueryHeaders(handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                      WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
  size = 0;
  WinHttpQueryHeaders(handle, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, nullptr,
                      &size, WINHTTP_NO_HEADER_INDEX);
  if (size == 0)
    return status;
  std::wstring raw(size / sizeof(wchar_t) + 1, L'\0');
  if (!WinHttpQueryHeaders(handle, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                           raw.data(), &size, WINHTTP_NO_HEADER_INDEX))
    return status;
  raw.resize(size / sizeof(wchar_t));
  const std::string text = WideToUtf8(raw);
  size_t at = 0;
  while (at < text.size()) {
    const size_t next = text.find("\r\n", at);
    cookies.TakeHeaderLine(std::string_view(text).substr(
        at, next == std::string::npos ? std::string::npos : next - at));
    if (next == std::string::npos)
      break;
    at = next + 2;
  }
  return status;
}

// The length the answer announces, if it does.
std::optional<unsigned long long> AnnouncedLength(HINTERNET handle) {
  wchar_t lengthText[32] = {};
  DWORD size = sizeof lengthText;
  if (!WinHttpQueryHeaders(handle, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX,
                           lengthText, &size, WINHTTP_NO_HEADER_INDEX))
    return std::nullopt;
  return std::wcstoull(lengthText, nullptr, 10);
}

bool IsBrokenConnection(DWORD code) {
  return code == ERROR_WINHTTP_CONNECTION_ERROR || code == WSAECONNRESET ||
         code == WSAECONNABORTED || code == ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
}

}  // namespace

struct THttpClient::TImpl {
  TInternet session;
  // Set when WinHTTP refused the TLS floor: no https call goes out without it.
  bool noTlsFloor = false;
  // The company CA file of the options, loaded when the client is made; or why it could not be.
  TStore caStore;
  std::string caProblem;
  std::mutex mutex;
  TExchangePtr current;  // the exchange under way, for Cancel()

  // One try of the request; `again` set when it may go out once more on a new connection.
  THttpAnswer Attempt(THttpClient& client, const THttpRequest& request, bool firstTry, bool& again);
  std::string ProxyFor(const TServerAddress& address);

  class TTry;
};

// One try of a request under way: what its steps share. Ends by closing the request handle and
// letting Cancel() go of the exchange, whichever way the try ends.
class THttpClient::TImpl::TTry {
 public:
  TTry(THttpClient::TImpl& impl, const TServerAddress& address, THttpFailureFacts facts,
       std::chrono::milliseconds wait)
      : impl_(impl),
        address_(address),
        facts_(std::move(facts)),
        wait_(wait),
        endBy_(std::chrono::steady_clock::now() + facts_.deadline) {}
  ~TTry() {
    if (!exchange_)
      return;
    exchange_->Close();
    std::lock_guard lock(impl_.mutex);
    impl_.current.reset();
  }
  TTry(const TTry&) = delete;
  TTry& operator=(const TTry&) = delete;

  // The connection and the request handle, handed to the callbacks; an answer when it failed.
  std::optional<THttpAnswer> Open(const std::string& body, HCERTSTORE caStore);
  THttpAnswer Fail(THttpFailure what, std::string reason) const {
    return FailedAnswer(facts_, what, std::move(reason));
  }
  // The text of a step that failed with `code`.
  THttpAnswer StepFailed(DWORD code) const;
  template <typename TStart>
  std::optional<DWORD> Step(TStart start) {
    return RunStep(*exchange_, endBy_, start);
  }
  // Whether a failed step leaves the request free to go out once more on a new connection: it
  // was on a reused one (none was made for it), the connection broke, and either nothing of the
  // request went out, or the request changes nothing on the server and no answer began.
  bool MayGoAgain(DWORD code, bool mayRepeat) const {
    std::lock_guard lock(exchange_->mutex);
    return IsBrokenConnection(code) && !exchange_->connected && !exchange_->timedOut &&
           (!exchange_->sent || (mayRepeat && !exchange_->answerBegun));
  }
  THttpAnswer ReadBody(THttpAnswer answer, std::size_t maxBytes,
                       std::optional<unsigned long long> announced);

  HINTERNET handle() const { return handle_; }
  DWORD_PTR context() const { return context_; }
  TExchange& exchange() { return *exchange_; }
  const THttpFailureFacts& facts() const { return facts_; }

 private:
  THttpClient::TImpl& impl_;
  const TServerAddress& address_;
  THttpFailureFacts facts_;
  std::chrono::milliseconds wait_;
  std::chrono::steady_clock::time_point endBy_;
  TInternet connection_;
  TExchangePtr exchange_;
  HINTERNET handle_ = nullptr;
  DWORD_PTR context_ = 0;
};

std::optional<THttpAnswer> THttpClient::TImpl::TTry::Open(const std::string& body,
                                                          HCERTSTORE caStore) {
  // WinHTTP takes an IPv6 address without its brackets.
  std::string hostName = address_.host;
  if (hostName.size() > 2 && hostName.front() == '[')
    hostName = hostName.substr(1, hostName.size() - 2);
  connection_.reset(WinHttpConnect(impl_.session.get(), Utf8ToWide(hostName).c_str(),
                                   static_cast<INTERNET_PORT>(address_.port), 0));
  if (!connection_)
    return Fail(FailureOf(GetLastError(), 0, false), ErrorReason(GetLastError()));

  auto exchange = std::make_shared<TExchange>();
  exchange->body = body;
  exchange->hostName = Utf8ToWide(hostName);
  if (address_.https && caStore)
    exchange->caStore = CertDuplicateStore(caStore);

  HINTERNET handle =
      WinHttpOpenRequest(connection_.get(), L"POST", Widened(address_.target).c_str(), L"HTTP/1.1",
                         WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                         (address_.https ? WINHTTP_FLAG_SECURE : 0) | WINHTTP_FLAG_ESCAPE_DISABLE |
                             WINHTTP_FLAG_ESCAPE_DISABLE_QUERY);
  if (!handle)
    return Fail(FailureOf(GetLastError(), 0, false), ErrorReason(GetLastError()));
  // From here on the callbacks hold the exchange, until the handle closes.
  auto* holder = new TExchangePtr(exchange);
  DWORD_PTR context = reinterpret_cast<DWORD_PTR>(holder);
  if (!WinHttpSetOption(handle, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context)) {
    delete holder;
    WinHttpCloseHandle(handle);
    return NotStartedAnswer();
  }
  exchange->request = handle;
  exchange_ = exchange;
  handle_ = handle;
  context_ = context;
  std::lock_guard lock(impl_.mutex);
  impl_.current = exchange;
  return std::nullopt;
}

THttpAnswer THttpClient::TImpl::TTry::StepFailed(DWORD code) const {
  if (exchange_->certificateFailure)
    return Fail(*exchange_->certificateFailure, exchange_->certificateReason);
  if (exchange_->timedOut)
    return Fail(THttpFailure::TookTooLong,
                "the answer was still coming after " + DurationText(facts_.deadline));
  DWORD secureFailure = 0;
  {
    std::lock_guard lock(exchange_->mutex);
    secureFailure = exchange_->secureFailure;
  }
  std::string reason = ErrorReason(code);
  if (code == ERROR_WINHTTP_TIMEOUT || code == WSAETIMEDOUT)
    reason = "no data moved for " + DurationText(wait_);
  return Fail(FailureOf(code, secureFailure, !facts_.proxy.empty()), std::move(reason));
}

// The body, piece by piece, within the cap; an answer shorter than it announced broke off.
THttpAnswer THttpClient::TImpl::TTry::ReadBody(THttpAnswer answer, std::size_t maxBytes,
                                               std::optional<unsigned long long> announced) {
  std::string body;
  for (;;) {
    const auto result = Step([&] {
      return WinHttpReadData(handle_, exchange_->buffer.data(),
                             static_cast<DWORD>(exchange_->buffer.size()), nullptr) != FALSE;
    });
    if (!result)
      return CancelledAnswer();
    if (*result != 0)
      return StepFailed(*result);
    DWORD got = 0;
    {
      std::lock_guard lock(exchange_->mutex);
      got = exchange_->bytesRead;
    }
    if (got == 0)
      break;
    if (got > maxBytes - body.size())
      return Fail(THttpFailure::TooLarge, "more than " + std::to_string(maxBytes) + " bytes");
    body.append(exchange_->buffer.data(), got);
  }
  if (announced && body.size() < *announced) {
    return Fail(THttpFailure::BrokeOff, "the answer ended after " + std::to_string(body.size()) +
                                            " of " + std::to_string(*announced) + " bytes");
  }
  answer.ok = true;
  answer.body = std::move(body);
  return answer;
}

// The proxy for this address by the settings of Windows, empty for none: the automatic
// configuration (detection or a script) when it is set, else the fixed proxy and its exceptions.
// Loopback never goes through a proxy.
std::string THttpClient::TImpl::ProxyFor(const TServerAddress& address) {
  if (IsLoopbackHost(address.host))
    return {};
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG ie{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&ie))
    return {};
  const std::string fixed = FromWide(ie.lpszProxy);
  const std::string bypass = FromWide(ie.lpszProxyBypass);
  const std::string script = FromWide(ie.lpszAutoConfigUrl);
  const bool detect = ie.fAutoDetect;
  for (wchar_t* text : {ie.lpszProxy, ie.lpszProxyBypass, ie.lpszAutoConfigUrl}) {
    if (text)
      GlobalFree(text);
  }
  if (detect || !script.empty()) {
    WINHTTP_AUTOPROXY_OPTIONS options{};
    std::wstring scriptWide = Utf8ToWide(script);
    if (!script.empty()) {
      options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
      options.lpszAutoConfigUrl = scriptWide.c_str();
    }
    if (detect) {
      options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
      options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    options.fAutoLogonIfChallenged = FALSE;
    // The automatic configuration is looked up on a synchronous session of its own.
    TInternet lookup(WinHttpOpen(L"Ravlen", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                 WINHTTP_NO_PROXY_BYPASS, 0));
    WINHTTP_PROXY_INFO info{};
    if (lookup &&
        WinHttpGetProxyForUrl(lookup.get(), Utf8ToWide(address.url).c_str(), &options, &info)) {
      std::string proxy = info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY
                              ? FromWide(info.lpszProxy)
                              : std::string();
      const std::string scriptBypass = FromWide(info.lpszProxyBypass);
      if (info.lpszProxy)
        GlobalFree(info.lpszProxy);
      if (info.lpszProxyBypass)
        GlobalFree(info.lpszProxyBypass);
      if (!scriptBypass.empty() && WindowsProxyBypassed(scriptBypass, address.host, address.port))
        return {};
      return WindowsProxyForScheme(proxy, address.https);
    }
    // No script to be had: the fixed settings, as Windows itself falls back to them.
  }
  if (fixed.empty() || WindowsProxyBypassed(bypass, address.host, address.port))
    return {};
  return WindowsProxyForScheme(fixed, address.https);
}

THttpClient::THttpClient(THttpClientOptions options)
    : timeout_(options.timeout),
      maxAnswerBytes_(options.maxAnswerBytes),
      caFile_(std::move(options.caFile)),
      impl_(std::make_unique<TImpl>()) {
  const std::wstring agent = Utf8ToWide(std::string("Ravlen/") + RAVLEN_VERSION);
  impl_->session.reset(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY,
                                   WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                                   WINHTTP_FLAG_ASYNC));
  if (impl_->session) {
    WinHttpSetStatusCallback(impl_->session.get(), OnStatus,
                             WINHTTP_CALLBACK_FLAG_ALL_NOTIFICATIONS, 0);
    impl_->noTlsFloor = !SetTlsFloor(impl_->session.get());
  }
  // An empty name is no file at all: the system's certificates alone decide.
  if (!caFile_.empty())
    impl_->caStore = LoadPemStore(caFile_, impl_->caProblem);
}

THttpClient::~THttpClient() {
  Cancel();
}

void THttpClient::Cancel() {
  cancelled_ = true;
  TExchangePtr exchange;
  {
    std::lock_guard lock(impl_->mutex);
    exchange = impl_->current;
  }
  if (!exchange)
    return;
  {
    std::lock_guard lock(exchange->mutex);
    exchange->cancelled = true;
  }
  exchange->changed.notify_all();
  // WinHTTP ends what it does for a closed handle; the caller no longer waits for it anyway.
  exchange->Close();
}

THttpAnswer THttpClient::Post(const THttpRequest& request) {
  bool again = false;
  THttpAnswer answer = impl_->Attempt(*this, request, true, again);
  if (again)
    answer = impl_->Attempt(*this, request, false, again);
  return answer;
}

THttpAnswer THttpClient::TImpl::Attempt(THttpClient& client, const THttpRequest& request,
                                        bool firstTry, bool& again) {
  again = false;
  if (client.cancelled_)
    return CancelledAnswer();
  const TServerAddress address(request.url);
  if (!address.valid) {
    THttpAnswer answer;
    answer.error = kBadAddressText;
    return answer;
  }
  if (!session)
    return NotStartedAnswer();

  const std::chrono::milliseconds wait =
      client.timeout_.count() > 0 ? client.timeout_ : std::chrono::milliseconds(1);
  THttpFailureFacts facts;
  facts.server = address.server;
  facts.wait = wait;
  facts.deadline = wait * kDeadlineFactor;
  facts.maxAnswerBytes = client.maxAnswerBytes_;
  facts.caFile = client.caFile_;
  facts.proxySource = "Windows";
  if (address.https && noTlsFloor)
    return FailedAnswer(facts, THttpFailure::TlsFailed, "Windows refused to set the TLS versions");
  if (address.https && !client.caFile_.empty() && !caStore)
    return FailedAnswer(facts, THttpFailure::CaFileUnreadable, caProblem);
  facts.proxy = ProxyAddressOnly(ProxyFor(address));

  TTry attempt(*this, address, std::move(facts), wait);
  if (auto failed = attempt.Open(request.body, caStore.get()))
    return *failed;
  SetRequestOptions(attempt.handle(), attempt.exchange().caStore != nullptr, attempt.facts().proxy,
                    wait);
  if (!AddHeaderLines(attempt.handle(), RequestHeaderLines(address, client.cookies_, request,
                                                           THeaderDefaults::Leave)))
    return attempt.Fail(THttpFailure::Other, ErrorReason(GetLastError()));

  auto result = attempt.Step([&] {
    std::string& body = attempt.exchange().body;
    const DWORD size = static_cast<DWORD>(body.size());
    return WinHttpSendRequest(attempt.handle(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                              size ? body.data() : WINHTTP_NO_REQUEST_DATA, size, size,
                              attempt.context()) != FALSE;
  });
  if (!result)
    return CancelledAnswer();
  if (*result != 0) {
    again = firstTry && attempt.MayGoAgain(*result, request.mayRepeat);
    return attempt.StepFailed(*result);
  }
  if (attempt.exchange().certificateFailure)
    return attempt.StepFailed(ERROR_WINHTTP_SECURE_FAILURE);

  result = attempt.Step([&] { return WinHttpReceiveResponse(attempt.handle(), nullptr) != FALSE; });
  if (!result)
    return CancelledAnswer();
  if (*result != 0) {
    again = firstTry && request.mayRepeat && attempt.MayGoAgain(*result, true);
    return attempt.StepFailed(*result);
  }

  THttpAnswer answer;
  answer.status = static_cast<long>(TakeAnswerHead(attempt.handle(), client.cookies_));
  // An announced length beyond the limit fails before any of the body is read.
  const std::optional<unsigned long long> announced = AnnouncedLength(attempt.handle());
  if (announced && *announced > client.maxAnswerBytes_)
    return attempt.Fail(THttpFailure::TooLarge,
                        "more than " + std::to_string(client.maxAnswerBytes_) + " bytes");
  return attempt.ReadBody(std::move(answer), client.maxAnswerBytes_, announced);
}

}  // namespace ravlen
