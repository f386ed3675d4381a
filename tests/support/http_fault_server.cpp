// The fault server's life: listening socket, accept thread, one thread per
// connection, and a stop that never waits on a stalled client.
#include "tests/support/http_fault_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "tests/support/http_fault_internal.h"

namespace test_support {
namespace {

std::string Base64(const std::string& text) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < text.size(); i += 3) {
    const unsigned v = (unsigned char)text[i] << 16 | (unsigned char)text[i + 1] << 8 | (unsigned char)text[i + 2];
    for (int s = 18; s >= 0; s -= 6) out += alphabet[(v >> s) & 63];
  }
  if (i < text.size()) {
    unsigned v = (unsigned char)text[i] << 16;
    if (i + 1 < text.size()) v |= (unsigned char)text[i + 1] << 8;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += i + 1 < text.size() ? alphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

/// Joins the workers that have finished, so a long-running server keeps no
/// dead threads.
void JoinFinished(std::vector<HttpFaultServer::State::Worker>& workers) {
  for (auto it = workers.begin(); it != workers.end();) {
    if (*it->done) {
      it->thread.join();
      it = workers.erase(it);
    } else {
      ++it;
    }
  }
}

/// Waits out a refusal (the listening socket is shut meanwhile), then listens
/// again; false when there is none.
bool SitOutRefusal(HttpFaultServer::State& state) {
  std::unique_lock guard(state.lock);
  if (!state.refusing) return false;
  state.wake.wait_until(guard, state.refuse_until, [&] { return state.stopping.load(); });
  listen(state.listen_fd, 64);
  state.refusing = false;
  return true;
}

/// A socket bound to 127.0.0.1:port (not yet listening), -1 on failure.
int BindLoopback(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::uint16_t BoundPort(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  return getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 ? ntohs(address.sin_port) : 0;
}

void AcceptLoop(std::shared_ptr<HttpFaultServer::State> state) {
  while (!state->stopping) {
    if (SitOutRefusal(*state)) continue;
    pollfd ready{state->listen_fd, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    const int fd = accept4(state->listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard guard(state->lock);
    if (state->stopping) {
      close(fd);
      break;
    }
    JoinFinished(state->workers);
    state->open_fds.insert(fd);
    auto done = std::make_shared<std::atomic<bool>>(false);
    state->workers.push_back({std::thread([state, fd, done] {
                                ServeConnection(*state, fd);
                                std::lock_guard inner(state->lock);
                                state->open_fds.erase(fd);
                                close(fd);
                                *done = true;
                              }),
                              done});
  }
}

}  // namespace

HttpFaultServer::HttpFaultServer(std::string root, std::string cert_file, std::string key_file)
    : state_(std::make_shared<State>()) {
  std::signal(SIGPIPE, SIG_IGN);  // a client that hangs up must not end the test
  state_->root = std::move(root);
  if (cert_file.empty()) return;
  state_->tls = SSL_CTX_new(TLS_server_method());
  if (SSL_CTX_use_certificate_chain_file(state_->tls, cert_file.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(state_->tls, key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
    SSL_CTX_free(state_->tls);
    state_->tls = nullptr;
    std::abort();  // a test asked for https it cannot have: fail loudly
  }
}

HttpFaultServer::~HttpFaultServer() {
  Stop();
  if (state_->tls) SSL_CTX_free(state_->tls);
}

bool HttpFaultServer::Start(std::uint16_t port) {
  int fd = BindLoopback(port);
  if (fd < 0) return false;
  if (port == 0) {
    // Bound again by its number: only then does a pause in listening (a
    // refusal) keep the port.  The first socket holds it meanwhile.
    const int by_number = BindLoopback(BoundPort(fd));
    if (by_number >= 0) {
      close(fd);
      fd = by_number;
    }
  }
  state_->port = BoundPort(fd);
  if (state_->port == 0 || listen(fd, 64) != 0) {
    close(fd);
    return false;
  }
  state_->listen_fd = fd;
  state_->acceptor = std::thread(AcceptLoop, state_);
  return true;
}

void HttpFaultServer::Stop() {
  if (state_->listen_fd < 0) return;
  {
    // Under the lock, so that an acceptor sitting out a refusal cannot miss it.
    std::lock_guard guard(state_->lock);
    state_->stopping = true;
  }
  state_->wake.notify_all();
  if (state_->acceptor.joinable()) state_->acceptor.join();
  std::vector<State::Worker> workers;
  {
    std::lock_guard guard(state_->lock);
    for (const int fd : state_->open_fds) shutdown(fd, SHUT_RDWR);
    workers.swap(state_->workers);
  }
  state_->wake.notify_all();
  for (auto& worker : workers) worker.thread.join();
  close(state_->listen_fd);
  state_->listen_fd = -1;
}

std::uint16_t HttpFaultServer::port() const { return state_->port; }

std::string HttpFaultServer::Url(const std::string& path) const {
  return std::string(state_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(state_->port) + path;
}

void HttpFaultServer::SetBehaviour(const std::string& path, const Behaviour& behaviour) {
  std::lock_guard guard(state_->lock);
  state_->behaviours[path] = behaviour;
  state_->drops_done.erase(path);
  state_->served.erase(path);
}

void HttpFaultServer::DecodePaths() {
  std::lock_guard guard(state_->lock);
  state_->decode_paths = true;
}

void HttpFaultServer::RequireProxyLogin(const std::string& user, const std::string& password) {
  std::lock_guard guard(state_->lock);
  state_->proxy_login = "Basic " + Base64(user + ":" + password);
}

std::vector<SeenRequest> HttpFaultServer::Requests() const {
  std::lock_guard guard(state_->lock);
  return state_->requests;
}

int HttpFaultServer::FailedHandshakes() const {
  std::lock_guard guard(state_->lock);
  return state_->failed_handshakes;
}

void RefuseConnectionsLocked(HttpFaultServer::State& state, double seconds) {
  state.refusing = true;
  using Clock = std::chrono::steady_clock;
  const std::chrono::duration<double> how_long(seconds);
  state.refuse_until = Clock::now() + std::chrono::duration_cast<Clock::duration>(how_long);
  // A shut listening socket keeps its port but answers connections with a
  // refusal, as a restarting server's port does.
  shutdown(state.listen_fd, SHUT_RD);
}

bool MakeSelfSignedCertificate(const std::string& cert_file, const std::string& key_file) {
  const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
                              "-addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout '" +
                              key_file + "' -out '" + cert_file + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

}  // namespace test_support
