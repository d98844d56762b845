// ravlen-wine-companion: the Linux side of the server client's tests under Wine. A Windows test
// program cannot run OpenSSL (Debian has none for mingw) nor the stand-in server (a Linux
// program), so it has this program start them: Wine runs a Linux program when asked to, but
// hands it neither standard handles nor a process handle that tells its end. So all talk goes
// through a loopback connection that the test opens: this program connects to it, writes one
// line, and ends (stopping what it started) as soon as the test closes it, or dies.
//
//   ravlen-wine-companion CONTROL_PORT tls-front CERT KEY TARGET_PORT
//       TLS on a free port of 127.0.0.1 with that certificate, each connection relayed in plain
//       to TARGET_PORT once the handshake succeeded; the line is "listening on PORT".
//   ravlen-wine-companion CONTROL_PORT run PROGRAM [ARGS...]
//       runs PROGRAM; the line is the first line of its standard output. SIGTERM at the end.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

int ConnectLoopback(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0)
      close(fd);
    return -1;
  }
  return fd;
}

void SendLine(int fd, const std::string& line) {
  const std::string bytes = line + "\n";
  (void)!send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

// Until the test closes the control connection (whatever it sends is ignored).
void WaitForClose(int control) {
  char sink[256];
  while (recv(control, sink, sizeof sink, 0) > 0) {
  }
}

void Relay(SSL_CTX* tls, int client, int targetPort) {
  SSL* ssl = SSL_new(tls);
  SSL_set_fd(ssl, client);
  int inner = -1;
  if (SSL_accept(ssl) == 1 && (inner = ConnectLoopback(targetPort)) >= 0) {
    char buffer[16384];
    for (bool open = true; open;) {
      pollfd p[2] = {{client, POLLIN, 0}, {inner, POLLIN, 0}};
      if (SSL_pending(ssl) == 0 && poll(p, 2, -1) <= 0)
        break;
      if (SSL_pending(ssl) > 0 || (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
        const int got = SSL_read(ssl, buffer, sizeof buffer);
        open = got > 0 && send(inner, buffer, static_cast<size_t>(got), MSG_NOSIGNAL) == got;
      }
      if (open && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) {
        const ssize_t got = recv(inner, buffer, sizeof buffer, 0);
        open = got > 0 && SSL_write(ssl, buffer, static_cast<int>(got)) == got;
      }
    }
    SSL_shutdown(ssl);
  }
  SSL_free(ssl);
  if (inner >= 0)
    close(inner);
  close(client);
}

int TlsFront(int control, const char* cert, const char* key, int targetPort, bool newestTls11) {
  SSL_CTX* tls = SSL_CTX_new(TLS_server_method());
  if (!tls || SSL_CTX_use_certificate_chain_file(tls, cert) != 1 ||
      SSL_CTX_use_PrivateKey_file(tls, key, SSL_FILETYPE_PEM) != 1) {
    SendLine(control, std::string("cannot load ") + cert);
    return 1;
  }
  // An old server: nothing newer than TLS 1.1, and the security level that still allows it.
  if (newestTls11 && (SSL_CTX_set_min_proto_version(tls, TLS1_VERSION) != 1 ||
                      SSL_CTX_set_max_proto_version(tls, TLS1_1_VERSION) != 1 ||
                      SSL_CTX_set_cipher_list(tls, "DEFAULT:@SECLEVEL=0") != 1)) {
    SendLine(control, "cannot limit the front to TLS 1.1");
    return 1;
  }
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 16) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    SendLine(control, "cannot listen");
    return 1;
  }
  SendLine(control, "listening on " + std::to_string(ntohs(address.sin_port)));
  for (;;) {
    pollfd p[2] = {{control, POLLIN, 0}, {listener, POLLIN, 0}};
    if (poll(p, 2, -1) < 0)
      return 1;
    if (p[0].revents) {
      char sink[256];
      if (recv(control, sink, sizeof sink, 0) <= 0)
        return 0;
    }
    if (p[1].revents & POLLIN) {
      const int client = accept(listener, nullptr, nullptr);
      if (client >= 0)
        std::thread(Relay, tls, client, targetPort).detach();
    }
  }
}

int Run(int control, char** argv) {
  int out[2];
  if (pipe(out) != 0)
    return 1;
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    close(control);
    execv(argv[0], argv);
    _exit(127);
  }
  close(out[1]);
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n')
    line += c;
  SendLine(control, line.empty() ? std::string("no output from ") + argv[0] : line);
  // Whatever it prints later is read and dropped, so that it never blocks on a full pipe.
  std::thread([fd = out[0]] {
    char sink[4096];
    while (read(fd, sink, sizeof sink) > 0) {
    }
  }).detach();
  WaitForClose(control);
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: %s CONTROL_PORT tls-front|tls11-front CERT KEY PORT | run PROGRAM...\n",
                 argv[0]);
    return 2;
  }
  const int control = ConnectLoopback(std::atoi(argv[1]));
  if (control < 0)
    return 1;
  const std::string mode = argv[2];
  if ((mode == "tls-front" || mode == "tls11-front") && argc == 6)
    return TlsFront(control, argv[3], argv[4], std::atoi(argv[5]), mode == "tls11-front");
  if (mode == "run")
    return Run(control, argv + 3);
  SendLine(control, "unknown mode " + mode);
  return 2;
}
