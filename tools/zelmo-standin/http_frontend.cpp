#include "http_frontend.h"

#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <stdexcept>
#include <type_traits>

#include "connection.h"
#include "service.h"

namespace zelmo_standin {

namespace {

constexpr size_t kMaxBody = 32 * 1024 * 1024;
constexpr size_t kWorkerThreads = 16;

// What the request log needs to know about the request this thread is working on. The library
// calls the pre-routing handler, our handler and the logger on the same thread.
struct RequestLog {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  bool active = false;     // the request got past its headers
  bool described = false;  // our handler saw it
  bool dropped = false;    // already logged when its connection was dropped
  std::string method, account, outcome;
};

long long MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}
thread_local RequestLog t_request;

// An answer to a request that was not read to its end: the connection cannot carry another.
void Refuse(httplib::Response& res, int status) {
  res.status = status;
  res.set_header("Connection", "close");
  current_connection::CloseAfterAnswer();
}

// Log fields come from clients: no control characters, nothing overly long.
std::string Printable(std::string_view text) {
  std::string out;
  for (char c : text.substr(0, 120)) {
    out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
  }
  return out.empty() ? "-" : out;
}

std::string CookieValue(const httplib::Request& req, std::string_view name) {
  const size_t count = req.get_header_value_count("Cookie");
  for (size_t i = 0; i < count; ++i) {
    const std::string header = req.get_header_value("Cookie", i);
    std::string_view rest = header;
    while (!rest.empty()) {
      const size_t end = rest.find(';');
      std::string_view pair = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      while (!pair.empty() && pair.front() == ' ') {
        pair.remove_prefix(1);
      }
      const size_t equals = pair.find('=');
      if (equals != std::string_view::npos && pair.substr(0, equals) == name) {
        return std::string(pair.substr(equals + 1));
      }
    }
  }
  return {};
}

// The library's server, with our own handling of each connection (see connection.h) and a
// larger backlog: the library listens with one of 5, so a burst of clients would wait for TCP to
// retry their connection; listen() again on the bound socket raises it.
template <class Base>
class GuardedServer : public Base {
 public:
  template <class... Args>
  explicit GuardedServer(ConnectionLimits limits, std::function<void(bool)> accepted,
                         Args&&... args)
      : Base(std::forward<Args>(args)...), limits_(limits), accepted_(std::move(accepted)) {}
  void RaiseBacklog() { ::listen(this->svr_sock_, SOMAXCONN); }

 private:
  bool process_and_close_socket(int socket) override {
    SSL_CTX* tls = nullptr;
    if constexpr (std::is_base_of_v<httplib::SSLServer, Base>) {
      tls = this->ssl_context();
    }
    ServeConnection(
        socket, tls, limits_, [this] { return this->svr_sock_ != INVALID_SOCKET; },
        [this](httplib::Stream& stream, bool lastRequest, bool& clientCloses) {
          return this->process_request(stream, lastRequest, clientCloses, nullptr);
        },
        accepted_);
    return true;
  }

  ConnectionLimits limits_;
  std::function<void(bool)> accepted_;
};

}  // namespace

HttpFrontend::HttpFrontend(StandinService& service, ListenConfig config, LogSink log,
                           ConnectionSink connections)
    : service_(service),
      config_(std::move(config)),
      log_(std::move(log)),
      connections_(std::move(connections)) {}

HttpFrontend::~HttpFrontend() = default;

void HttpFrontend::Bind() {
  // Writing to a connection the client has given up on must not end the process.
  signal(SIGPIPE, SIG_IGN);
  std::function<void()> raiseBacklog;
  auto accepted = [this](bool resumed) {
    const std::size_t number = service_.ConnectionAccepted();
    if (connections_) {
      connections_(number, resumed);
    }
  };
  if (!config_.tlsCert.empty()) {
    auto tls = std::make_unique<GuardedServer<httplib::SSLServer>>(
        config_.limits, accepted, config_.tlsCert.c_str(), config_.tlsKey.c_str());
    raiseBacklog = [server = tls.get()] { server->RaiseBacklog(); };
    server_ = std::move(tls);
  } else {
    auto plain = std::make_unique<GuardedServer<httplib::Server>>(config_.limits, accepted);
    raiseBacklog = [server = plain.get()] { server->RaiseBacklog(); };
    server_ = std::move(plain);
  }
  if (!server_->is_valid()) {
    throw std::runtime_error("cannot load the TLS certificate or key");
  }
  server_->new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  server_->set_payload_max_length(kMaxBody);
  // Only for what the answers announce: the connections themselves keep to config_.limits.
  server_->set_keep_alive_max_count(config_.limits.maxRequests);
  server_->set_keep_alive_timeout(
      std::chrono::duration_cast<std::chrono::seconds>(config_.limits.idleTimeout).count());
  Route();
  if (config_.port == 0) {
    port_ = server_->bind_to_any_port(config_.host);
  } else if (server_->bind_to_port(config_.host, config_.port)) {
    port_ = config_.port;
  }
  if (port_ <= 0) {
    throw std::runtime_error("cannot listen on " + config_.host + ":" +
                             std::to_string(config_.port));
  }
  raiseBacklog();
}

std::string HttpFrontend::Url() const {
  const bool v6 = config_.host.find(':') != std::string::npos;
  return std::string(config_.tlsCert.empty() ? "http" : "https") + "://" +
         (v6 ? "[" + config_.host + "]" : config_.host) + ":" + std::to_string(port_) +
         config_.path;
}

void HttpFrontend::Run() {
  server_->listen_after_bind();
}

void HttpFrontend::Stop() {
  if (server_) {
    server_->stop();
  }
}

void HttpFrontend::Route() {
  server_->set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    current_connection::HeadersRead();
    t_request = RequestLog();
    t_request.active = true;
    return httplib::Server::HandlerResponse::Unhandled;
  });

  server_->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
    RequestLog& entry = t_request;
    if (entry.dropped) {
      entry = RequestLog();
      return;
    }
    const long long ms = entry.active ? MillisecondsSince(entry.start) : 0;
    std::string line;
    if (entry.described) {
      line = Printable(entry.method) + " " + Printable(entry.account) + " " + entry.outcome;
    } else {
      line = Printable(req.method) + " " + Printable(req.path) + " - http " +
             std::to_string(res.status);
    }
    log_(line + " " + std::to_string(ms) + " ms");
    entry = RequestLog();
  });

  // Bodies are read here rather than by the library: it would parse a form-encoded upload (the
  // picture's content type) and refuse one over 8 KB, and it would only check the length sent.
  server_->Post(".*", [this](const httplib::Request& req, httplib::Response& res,
                             const httplib::ContentReader& readContent) {
    RequestLog& entry = t_request;
    if (req.path != config_.path) {
      Refuse(res, 404);
      return;
    }
    // No client of ours compresses what it sends, and a small compressed body can unpack to
    // gigabytes; nor does any send a multipart form.
    if (const std::string encoding = req.get_header_value("Content-Encoding");
        !encoding.empty() && encoding != "identity") {
      Refuse(res, 415);
      return;
    }
    if (req.is_multipart_form_data()) {
      Refuse(res, 415);
      return;
    }
    Call call;
    bool tooLarge = false;
    // The body as it arrives, chunked or not, counts against the limit.
    const bool complete = readContent([&](const char* data, size_t size) {
      tooLarge = call.body.size() + size > kMaxBody;
      if (!tooLarge) {
        call.body.append(data, size);
      }
      return !tooLarge;
    });
    if (tooLarge || !complete) {
      Refuse(res, tooLarge ? 413 : (res.status >= 400 ? res.status : 400));
      return;
    }
    call.sessionCookie = CookieValue(req, kSessionCookie);
    if (req.has_header("X-Zelmo20-JsonKey")) {
      call.jsonKey = req.get_header_value("X-Zelmo20-JsonKey");
    }
    Reply reply;
    if (req.get_param_value("method") == kUploadMethod) {
      call.fileName = req.get_header_value("X-File-Name");
      call.fileType = req.get_header_value("X-File-Type");
      reply = service_.HandleUpload(call);
    } else {
      reply = service_.HandleRpc(call);
    }
    // An HTTP/1.0 client that asks to keep the connection in lower case still gets it closed
    // by the library; say so instead of announcing a keep-alive.
    if (req.version == "HTTP/1.0" && req.get_header_value("Connection") != "Keep-Alive") {
      res.set_header("Connection", "close");
    }
    entry.described = true;
    entry.method = reply.method;
    entry.account = reply.account;
    entry.outcome = reply.outcome;
    switch (reply.kind) {
      case Reply::Kind::kJson:
        res.status = 200;
        res.set_content(reply.body, "application/json; charset=UTF-8");
        if (!reply.setCookie.empty()) {
          res.set_header("Set-Cookie", reply.setCookie);
        }
        break;
      case Reply::Kind::kHtmlError:
        res.status = 500;
        res.set_content(reply.body, "text/html; charset=UTF-8");
        break;
      case Reply::Kind::kEmpty:
        res.status = 200;
        break;
      case Reply::Kind::kDrop: {
        current_connection::Drop();
        res.status = 500;
        log_(Printable(entry.method) + " " + Printable(entry.account) + " " + entry.outcome + " " +
             std::to_string(MillisecondsSince(entry.start)) + " ms");
        entry = RequestLog();
        entry.dropped = true;
        break;
      }
    }
  });
}

}  // namespace zelmo_standin
