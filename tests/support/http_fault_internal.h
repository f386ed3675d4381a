// Shared state of the fault server and its connection handler.
#pragma once

#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "tests/support/http_fault_server.h"

namespace test_support {

struct HttpFaultServer::State {
  std::string root;
  SSL_CTX* tls = nullptr;
  int listen_fd = -1;
  std::uint16_t port = 0;
  std::atomic<bool> stopping{false};
  std::thread acceptor;

  mutable std::mutex lock;
  std::condition_variable wake;  // cuts stalls and throttles short on Stop
  std::map<std::string, Behaviour> behaviours;
  std::map<std::string, int> drops_done;
  std::map<std::string, int> served;  // requests per path since its behaviour was set
  bool refusing = false;              // the listening socket is shut until refuse_until
  std::chrono::steady_clock::time_point refuse_until;
  std::string proxy_login;  // "Basic ..." when required
  bool decode_paths = false;  // %-escapes of a path decoded before the file is looked up
  std::vector<SeenRequest> requests;
  std::set<int> open_fds;
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Worker> workers;  // finished ones are joined as new ones start
  int failed_handshakes = 0;
};

/// Answers the one request of a connection, then returns (the caller closes).
void ServeConnection(HttpFaultServer::State& state, int fd);

/// Stops accepting connections (they are refused) for `seconds`; the accept
/// loop listens again afterwards.  Called with the state's lock held.
void RefuseConnectionsLocked(HttpFaultServer::State& state, double seconds);

/// The body of a response encoded as "gzip" or "deflate" (zlib format).
std::string EncodeBody(const std::string& bytes, const std::string& encoding);

/// Relays a CONNECT tunnel between the client and `target` ("host:port",
/// 127.0.0.1 or localhost only) until either side closes.
void RelayTunnel(HttpFaultServer::State& state, int client_fd, const std::string& target);

}  // namespace test_support
