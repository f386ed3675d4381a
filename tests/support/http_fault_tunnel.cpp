// The fault server as an https proxy: a CONNECT tunnel to a server on this
// machine, relayed byte for byte until either side closes or the server stops.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/support/http_fault_internal.h"

namespace test_support {
namespace {

/// A connection to "127.0.0.1:port" or "localhost:port"; -1 for any other
/// target (the tests never tunnel off the machine).
int ConnectLocal(const std::string& target) {
  const std::size_t colon = target.rfind(':');
  if (colon == std::string::npos) return -1;
  const std::string host = target.substr(0, colon);
  const int port = std::atoi(target.c_str() + colon + 1);
  if ((host != "127.0.0.1" && host != "localhost") || port <= 0 || port > 65535) return -1;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool Send(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

/// Copies what is ready on `from` to `to`; false when `from` closed.
bool Pass(int from, int to) {
  char buffer[64 * 1024];
  const ssize_t got = recv(from, buffer, sizeof buffer, 0);
  return got > 0 && Send(to, buffer, static_cast<std::size_t>(got));
}

}  // namespace

void RelayTunnel(HttpFaultServer::State& state, int client_fd, const std::string& target) {
  const int upstream = ConnectLocal(target);
  const std::string answer = upstream < 0 ? "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                                          : "HTTP/1.1 200 Connection established\r\n\r\n";
  if (!Send(client_fd, answer.data(), answer.size()) || upstream < 0) {
    if (upstream >= 0) close(upstream);
    return;
  }
  pollfd ends[2] = {{client_fd, POLLIN, 0}, {upstream, POLLIN, 0}};
  while (!state.stopping) {
    const int ready = poll(ends, 2, 100);
    if (ready < 0) break;
    if (ready == 0) continue;
    if (ends[0].revents && !Pass(client_fd, upstream)) break;
    if (ends[1].revents && !Pass(upstream, client_fd)) break;
  }
  close(upstream);
}

}  // namespace test_support
