#pragma once

#include <functional>
#include <memory>
#include <string>

#include "connection.h"

namespace httplib {
class Server;
}

namespace zelmo_standin {

class StandinService;

struct ListenConfig {
  std::string host = "127.0.0.1";
  int port = 8080;  // 0 picks a free port
  std::string path = "/index.php";
  std::string tlsCert, tlsKey;  // both set: HTTPS
  ConnectionLimits limits;
};

// Receives one finished line per request for the request log.
using LogSink = std::function<void(const std::string& line)>;
// Told of each accepted connection: its number from 1, and whether it resumed a TLS session.
using ConnectionSink = std::function<void(std::size_t number, bool resumed)>;

// The HTTP(S) side: hands requests at the configured path to the service and carries out what
// it answers, including the faults that need the connection itself.
class HttpFrontend {
 public:
  HttpFrontend(StandinService& service, ListenConfig config, LogSink log,
               ConnectionSink connections = {});
  ~HttpFrontend();
  HttpFrontend(const HttpFrontend&) = delete;
  HttpFrontend& operator=(const HttpFrontend&) = delete;

  // Loads the certificate and binds; throws std::runtime_error when either fails.
  void Bind();
  int port() const { return port_; }
  std::string Url() const;

  // Serves until Stop() is called (from any thread).
  void Run();
  void Stop();

 private:
  void Route();

  StandinService& service_;
  ListenConfig config_;
  LogSink log_;
  ConnectionSink connections_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = -1;
};

}  // namespace zelmo_standin
