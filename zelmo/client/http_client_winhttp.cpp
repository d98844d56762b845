// THttpClient over WinHTTP, Windows' own HTTP stack. The session runs in WinHTTP's asynchronous
// mode: the calling thread waits for each step on a condition variable, so that Cancel() can end
// the wait at once from any thread (a blocked synchronous call would run on to its time-out).
// windows.h first: the others build on it.
#include <windows.h>

#include <wincrypt.h>
#include <winhttp.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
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
#include "zelmo/client/server_address.h"

namespace ravlen {
namespace {

constexpr DWORD kReadPiece = 64 * 1024;

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Header bytes go to WinHTTP one byte a character, which it writes back out as those bytes.
std::wstring Widened(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  for (const char c : bytes)
    out += static_cast<wchar_t>(static_cast<unsigned char>(c));
  return out;
}

// Line breaks inside a value would start a header line of their own.
std::string OneLine(std::string line) {
  std::erase_if(line, [](char c) { return c == '\r' || c == '\n'; });
  return line;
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

bool IsLoopback(const std::string& host) {
  const std::string lower = Lower(host);
  return lower == "localhost" || lower.starts_with("127.") || lower == "[::1]";
}

// Whether an entry of Windows' proxy exceptions ("*.example.com", "10.*", "<local>") names host.
bool Bypassed(const std::string& list, const std::string& host, unsigned port) {
  const std::string name = Lower(host);
  const std::string withPort = name + ":" + std::to_string(port);
  const auto matches = [](std::string_view pattern, std::string_view text) {
    // '*' stands for any run of characters, as in the settings dialog.
    size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
      if (p < pattern.size() && pattern[p] == '*') {
        star = p++;
        mark = t;
      } else if (p < pattern.size() && pattern[p] == text[t]) {
        ++p;
        ++t;
      } else if (star != std::string_view::npos) {
        p = star + 1;
        t = ++mark;
      } else {
        return false;
      }
    }
    while (p < pattern.size() && pattern[p] == '*')
      ++p;
    return p == pattern.size();
  };
  size_t at = 0;
  while (at <= list.size()) {
    const size_t end = list.find_first_of("; ,\t", at);
    std::string entry = Lower(list.substr(at, end == std::string::npos ? end : end - at));
    at = end == std::string::npos ? list.size() + 1 : end + 1;
    if (entry.empty())
      continue;
    if (entry.starts_with("http://"))
      entry.erase(0, 7);
    else if (entry.starts_with("https://"))
      entry.erase(0, 8);
    if (entry == "<local>") {
      if (name.find('.') == std::string::npos && name.find(':') == std::string::npos)
        return true;
      continue;
    }
    if (matches(entry, name) || matches(entry, withPort))
      return true;
  }
  return false;
}

// The entry of a proxy list ("host:port" or "http=host:port;https=host:port") for a scheme.
std::string ProxyForScheme(const std::string& list, bool https) {
  if (list.find('=') == std::string::npos) {
    const size_t end = list.find_first_of("; ");
    return list.substr(0, end);
  }
  const std::string want = https ? "https=" : "http=";
  size_t at = 0;
  while (at < list.size()) {
    const size_t end = list.find_first_of("; ", at);
    const std::string entry = list.substr(at, end == std::string::npos ? end : end - at);
    if (Lower(entry).starts_with(want))
      return entry.substr(want.size());
    if (end == std::string::npos)
      break;
    at = end + 1;
  }
  return {};
}

// Only the proxy's address: a user name and password in it stay out of every message.
std::string ProxyAddressOnly(std::string proxy) {
  if (const size_t scheme = proxy.find("://"); scheme != std::string::npos)
    proxy.erase(0, scheme + 3);
  if (const size_t at = proxy.rfind('@'); at != std::string::npos)
    proxy.erase(0, at + 1);
  if (const size_t slash = proxy.find('/'); slash != std::string::npos)
    proxy.erase(slash);
  return proxy;
}

std::string FromWide(const wchar_t* text) {
  return text ? WideToUtf8(text) : std::string();
}

}  // namespace

struct THttpClient::TImpl {
  TInternet session;
  // The PEM file of RAVLEN_CA_FILE, loaded when the client is made; or why it could not be.
  TStore caStore;
  std::string caProblem;
  std::mutex mutex;
  TExchangePtr current;  // the exchange under way, for Cancel()

  THttpAnswer Attempt(THttpClient& client, const THttpRequest& request, bool& again);

  // The proxy for this address by the settings of Windows, empty for none: the automatic
  // configuration (detection or a script) when it is set, else the fixed proxy and its
  // exceptions. Loopback never goes through a proxy.
  std::string ProxyFor(const TServerAddress& address) {
    if (IsLoopback(address.host))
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
        if (!scriptBypass.empty() && Bypassed(scriptBypass, address.host, address.port))
          return {};
        return ProxyForScheme(proxy, address.https);
      }
      // No script to be had: the fixed settings, as Windows itself falls back to them.
    }
    if (fixed.empty() || Bypassed(bypass, address.host, address.port))
      return {};
    return ProxyForScheme(fixed, address.https);
  }
};

THttpClient::THttpClient(std::chrono::milliseconds timeout, std::size_t maxAnswerBytes)
    : timeout_(timeout), maxAnswerBytes_(maxAnswerBytes), impl_(std::make_unique<TImpl>()) {
  const std::wstring agent = Utf8ToWide(std::string("Ravlen/") + RAVLEN_VERSION);
  impl_->session.reset(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY,
                                   WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                                   WINHTTP_FLAG_ASYNC));
  if (impl_->session) {
    WinHttpSetStatusCallback(impl_->session.get(), OnStatus,
                             WINHTTP_CALLBACK_FLAG_ALL_NOTIFICATIONS, 0);
  }
  // Set but empty is no file at all: the system's certificates alone decide.
  if (const wchar_t* caFile = _wgetenv(Utf8ToWide(kCaFileVariable).c_str());
      caFile != nullptr && *caFile != L'\0') {
    caFile_ = WideToUtf8(caFile);
    impl_->caStore = LoadPemStore(caFile_, impl_->caProblem);
  }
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
  THttpAnswer answer = impl_->Attempt(*this, request, again);
  if (again)
    answer = impl_->Attempt(*this, request, again);
  return answer;
}

// One try of the request. Sets `again` when it failed on a reused connection before a byte of it
// was sent: the server had closed that connection, and the request certainly did not reach it.
THttpAnswer THttpClient::TImpl::Attempt(THttpClient& client, const THttpRequest& request,
                                        bool& again) {
  const bool firstTry = !again;
  again = false;
  auto& timeout_ = client.timeout_;
  auto& maxAnswerBytes_ = client.maxAnswerBytes_;
  auto& caFile_ = client.caFile_;
  auto& cookies_ = client.cookies_;
  auto& cancelled_ = client.cancelled_;
  TImpl* impl_ = this;
  THttpAnswer answer;
  const auto cancelledAnswer = [&answer] {
    answer = {};
    answer.cancelled = true;
    answer.error = kCancelledText;
    return answer;
  };
  if (cancelled_)
    return cancelledAnswer();
  const TServerAddress address(request.url);
  if (!address.valid) {
    answer.error = kBadAddressText;
    return answer;
  }
  if (!impl_->session) {
    answer.error = kClientNotStartedText;
    return answer;
  }

  const std::chrono::milliseconds wait =
      timeout_.count() > 0 ? timeout_ : std::chrono::milliseconds(1);
  const std::chrono::milliseconds deadline = wait * kDeadlineFactor;
  const auto endBy = std::chrono::steady_clock::now() + deadline;
  THttpFailureFacts facts;
  facts.server = address.server;
  facts.wait = wait;
  facts.deadline = deadline;
  facts.maxAnswerBytes = maxAnswerBytes_;
  facts.caFile = caFile_;
  facts.proxySource = "Windows";
  const auto fail = [&](THttpFailure what, std::string reason) {
    facts.what = what;
    answer = {};
    answer.error = HttpErrorText(facts, std::move(reason));
    return answer;
  };

  if (address.https && !caFile_.empty() && !impl_->caStore)
    return fail(THttpFailure::CaFileUnreadable, impl_->caProblem);

  facts.proxy = ProxyAddressOnly(impl_->ProxyFor(address));

  // WinHTTP takes an IPv6 address without its brackets.
  std::string hostName = address.host;
  if (hostName.size() > 2 && hostName.front() == '[')
    hostName = hostName.substr(1, hostName.size() - 2);
  TInternet connection(WinHttpConnect(impl_->session.get(), Utf8ToWide(hostName).c_str(),
                                      static_cast<INTERNET_PORT>(address.port), 0));
  if (!connection)
    return fail(FailureOf(GetLastError(), 0, false), ErrorReason(GetLastError()));

  auto exchange = std::make_shared<TExchange>();
  exchange->body = request.body;
  exchange->hostName = Utf8ToWide(hostName);
  if (address.https && impl_->caStore)
    exchange->caStore = CertDuplicateStore(impl_->caStore.get());

  HINTERNET handle =
      WinHttpOpenRequest(connection.get(), L"POST", Widened(address.target).c_str(), L"HTTP/1.1",
                         WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                         (address.https ? WINHTTP_FLAG_SECURE : 0) | WINHTTP_FLAG_ESCAPE_DISABLE |
                             WINHTTP_FLAG_ESCAPE_DISABLE_QUERY);
  if (!handle)
    return fail(FailureOf(GetLastError(), 0, false), ErrorReason(GetLastError()));
  // From here on the callbacks hold the exchange, until the handle closes.
  auto* holder = new TExchangePtr(exchange);
  DWORD_PTR context = reinterpret_cast<DWORD_PTR>(holder);
  if (!WinHttpSetOption(handle, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context)) {
    delete holder;
    WinHttpCloseHandle(handle);
    answer.error = kClientNotStartedText;
    return answer;
  }
  exchange->request = handle;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->current = exchange;
  }
  // Whatever way the call ends: the request handle closed, the exchange no longer Cancel()'s.
  struct TEnd {
    THttpClient::TImpl& impl;
    TExchange& exchange;
    ~TEnd() {
      exchange.Close();
      std::lock_guard lock(impl.mutex);
      impl.current.reset();
    }
  } end{*impl_, *exchange};

  // Our own cookies, redirects and credentials only. The connection stays in the session's pool
  // for the next request.
  DWORD features =
      WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_AUTHENTICATION;
  WinHttpSetOption(handle, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);
  DWORD autoLogon = WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH;
  WinHttpSetOption(handle, WINHTTP_OPTION_AUTOLOGON_POLICY, &autoLogon, sizeof autoLogon);
  if (exchange->caStore) {
    // Our own check (CheckCertificate) decides about the root; WinHTTP still checks the rest.
    DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
    WinHttpSetOption(handle, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags);
  }
  std::wstring proxyWide;
  WINHTTP_PROXY_INFO proxy{};
  proxy.dwAccessType = WINHTTP_ACCESS_TYPE_NO_PROXY;
  if (!facts.proxy.empty()) {
    proxyWide = Utf8ToWide(facts.proxy);
    proxy.dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
    proxy.lpszProxy = proxyWide.data();
  }
  WinHttpSetOption(handle, WINHTTP_OPTION_PROXY, &proxy, sizeof proxy);
  // Resolving, connecting (the TLS handshake included), sending and every wait for data share
  // one limit: a transfer that keeps moving, however long, goes on.
  const int ms = static_cast<int>(std::min<long long>(wait.count(), 0x7fffffff));
  WinHttpSetTimeouts(handle, ms, ms, ms, ms);
  DWORD responseTimeout = static_cast<DWORD>(ms);
  WinHttpSetOption(handle, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseTimeout,
                   sizeof responseTimeout);

  // Header lines in the order the server has always seen; WinHTTP adds its own only where one
  // of ours is missing.
  std::vector<std::string> lines = {address.hostLine};
  if (!address.authorization.empty())
    lines.push_back(address.authorization);
  lines.insert(lines.end(), {"Keep-Alive: 300", "Connection: keep-alive"});
  if (!cookies_.Empty())
    lines.push_back("Cookie: " + cookies_.HeaderValue());
  lines.push_back(std::string("User-Agent: Ravlen/") + RAVLEN_VERSION);
  if (!request.body.empty()) {
    lines.push_back("Content-Type: " + request.contentType);
    lines.push_back("Content-Length: " + std::to_string(request.body.size()));
  }
  for (const auto& line : request.headerLines)
    lines.push_back(line);
  std::string block;
  for (const auto& line : lines)
    block += OneLine(line) + "\r\n";
  const std::wstring blockWide = Widened(block);
  if (!WinHttpAddRequestHeaders(handle, blockWide.c_str(), static_cast<DWORD>(blockWide.size()),
                                WINHTTP_ADDREQ_FLAG_ADD)) {
    const DWORD code = GetLastError();
    return fail(THttpFailure::Other, ErrorReason(code));
  }

  // One step of the exchange: started by `start`, over when a callback says so or Cancel() comes.
  // Returns the step's error, 0 when it went well.
  const auto step = [&](auto start) -> std::optional<DWORD> {
    {
      std::lock_guard lock(exchange->mutex);
      exchange->stepDone = false;
      exchange->error = 0;
    }
    if (!start()) {
      const DWORD code = GetLastError();
      std::lock_guard lock(exchange->mutex);
      if (exchange->cancelled)
        return std::nullopt;
      return code != 0 ? code : DWORD{ERROR_WINHTTP_INTERNAL_ERROR};
    }
    std::unique_lock lock(exchange->mutex);
    if (!exchange->changed.wait_until(lock, endBy,
                                      [&] { return exchange->stepDone || exchange->cancelled; })) {
      exchange->timedOut = true;
      lock.unlock();
      exchange->Close();
      return DWORD{ERROR_WINHTTP_TIMEOUT};
    }
    if (exchange->cancelled)
      return std::nullopt;
    return exchange->error;
  };
  const auto failed = [&](DWORD code) {
    if (exchange->certificateFailure)
      return fail(*exchange->certificateFailure, exchange->certificateReason);
    if (exchange->timedOut)
      return fail(THttpFailure::TookTooLong,
                  "the answer was still coming after " + DurationText(deadline));
    DWORD secureFailure = 0;
    {
      std::lock_guard lock(exchange->mutex);
      secureFailure = exchange->secureFailure;
    }
    std::string reason = ErrorReason(code);
    if (code == ERROR_WINHTTP_TIMEOUT || code == WSAETIMEDOUT)
      reason = "no data moved for " + DurationText(wait);
    return fail(FailureOf(code, secureFailure, !facts.proxy.empty()), std::move(reason));
  };

  auto result = step([&] {
    const DWORD size = static_cast<DWORD>(exchange->body.size());
    return WinHttpSendRequest(handle, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                              size ? exchange->body.data() : WINHTTP_NO_REQUEST_DATA, size, size,
                              context) != FALSE;
  });
  if (!result)
    return cancelledAnswer();
  const auto mayGoAgain = [&](DWORD code) {
    std::lock_guard lock(exchange->mutex);
    const bool broken = code == ERROR_WINHTTP_CONNECTION_ERROR || code == WSAECONNRESET ||
                        code == WSAECONNABORTED || code == ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
    return firstTry && broken && !exchange->connected && !exchange->sent && !exchange->timedOut;
  };
  if (*result != 0 && mayGoAgain(*result)) {
    again = true;
    return failed(*result);
  }
  if (*result != 0 || exchange->certificateFailure)
    return failed(*result != 0 ? *result : DWORD{ERROR_WINHTTP_SECURE_FAILURE});

  result = step([&] { return WinHttpReceiveResponse(handle, nullptr) != FALSE; });
  if (!result)
    return cancelledAnswer();
  if (*result != 0)
    return failed(*result);

  DWORD status = 0;
  DWORD size = sizeof status;
  WinHttpQueryHeaders(handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                      WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
  size = 0;
  WinHttpQueryHeaders(handle, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, nullptr,
                      &size, WINHTTP_NO_HEADER_INDEX);
  if (size > 0) {
    std::wstring raw(size / sizeof(wchar_t) + 1, L'\0');
    if (WinHttpQueryHeaders(handle, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                            raw.data(), &size, WINHTTP_NO_HEADER_INDEX)) {
      raw.resize(size / sizeof(wchar_t));
      const std::string text = WideToUtf8(raw);
      size_t at = 0;
      while (at < text.size()) {
        const size_t next = text.find("\r\n", at);
        cookies_.TakeHeaderLine(std::string_view(text).substr(
            at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos)
          break;
        at = next + 2;
      }
    }
  }
  // An announced length beyond the limit fails before any of the body is read.
  std::optional<unsigned long long> announced;
  wchar_t lengthText[32] = {};
  size = sizeof lengthText;
  if (WinHttpQueryHeaders(handle, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX,
                          lengthText, &size, WINHTTP_NO_HEADER_INDEX)) {
    announced = std::wcstoull(lengthText, nullptr, 10);
    if (*announced > maxAnswerBytes_)
      return fail(THttpFailure::TooLarge,
                  "more than " + std::to_string(maxAnswerBytes_) + " bytes");
  }

  std::string body;
  for (;;) {
    result = step([&] {
      return WinHttpReadData(handle, exchange->buffer.data(),
                             static_cast<DWORD>(exchange->buffer.size()), nullptr) != FALSE;
    });
    if (!result)
      return cancelledAnswer();
    if (*result != 0)
      return failed(*result);
    DWORD got = 0;
    {
      std::lock_guard lock(exchange->mutex);
      got = exchange->bytesRead;
    }
    if (got == 0)
      break;
    if (got > maxAnswerBytes_ - body.size())
      return fail(THttpFailure::TooLarge,
                  "more than " + std::to_string(maxAnswerBytes_) + " bytes");
    body.append(exchange->buffer.data(), got);
  }
  if (announced && body.size() < *announced) {
    return fail(THttpFailure::BrokeOff, "the answer ended after " + std::to_string(body.size()) +
                                            " of " + std::to_string(*announced) + " bytes");
  }
  answer.ok = true;
  answer.status = static_cast<long>(status);
  answer.body = std::move(body);
  return answer;
}

}  // namespace ravlen
