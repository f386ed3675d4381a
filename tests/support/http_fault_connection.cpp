// One connection of the fault server: read the request, pick the behaviour
// for its path, answer with the file (whole or a range), with the fault, or
// with a tunnel when it is a proxy's CONNECT.
#include <fcntl.h>
#include <openssl/err.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <sstream>

#include "tests/support/http_fault_internal.h"

namespace test_support {
namespace {

/// Plain socket or TLS session: the same three operations.
class Transport {
 public:
  // The socket itself is not closed here. For TLS, the destructor sends the shutdown alert and
  // then frees the session.
  Transport(int fd, SSL* tls) : fd_(fd), tls_(tls) {}
  ~Transport() {
    if (tls_) {
      SSL_shutdown(tls_);
      SSL_free(tls_);
    }
  }
  // Like recv and SSL_read, this returns the bytes read, 0 on close or a negative value on error.
  long Read(char* data, std::size_t size) {
    return tls_ ? SSL_read(tls_, data, static_cast<int>(size)) : recv(fd_, data, size, 0);
  }
  bool Write(const char* data, std::size_t size) {
    while (size > 0) {
      // MSG_NOSIGNAL stops a peer that has gone away from raising SIGPIPE in the test process. The
      // failed send simply ends the answer.
      const long sent = tls_ ? SSL_write(tls_, data, static_cast<int>(size)) : send(fd_, data, size, MSG_NOSIGNAL);
      if (sent <= 0) return false;
      data += sent;
      size -= static_cast<std::size_t>(sent);
    }
    return true;
  }
  bool Write(const std::string& text) { return Write(text.data(), text.size()); }
  /// Sends [offset, offset+count) of a file.
  bool WriteFile(int file, std::int64_t offset, std::int64_t count) {
    if (!tls_) {
      off_t at = offset;
      while (count > 0) {
        // On a plain socket, sendfile moves the bytes in the kernel, at most 1 GiB per call, and
        // advances its own offset variable.
        const ssize_t sent = sendfile(fd_, file, &at, static_cast<std::size_t>(std::min<std::int64_t>(count, 1 << 30)));
        if (sent <= 0) return false;
        count -= sent;
      }
      return true;
    }
    // TLS cannot use sendfile, so the file is read in 256 KiB chunks with pread. pread uses
    // explicit offsets and leaves the file position alone.
    std::vector<char> buffer(256 * 1024);
    while (count > 0) {
      const ssize_t got = pread(file, buffer.data(), static_cast<std::size_t>(std::min<std::int64_t>(count, buffer.size())), offset);
      if (got <= 0 || !Write(buffer.data(), static_cast<std::size_t>(got))) return false;
      offset += got;
      count -= got;
    }
    return true;
  }

 private:
  int fd_;
  SSL* tls_;
};

struct Request {
  SeenRequest seen;
  bool through_proxy = false;
};

std::optional<Request> ReadRequest(Transport& transport) {
  std::string head;
  char chunk[4096];
  // Reads until the blank line that ends the head, and ignores any request body. It gives up when
  // the peer closes or errs, or once more than 64 KiB has arrived.
  while (head.find("\r\n\r\n") == std::string::npos) {
    const long got = transport.Read(chunk, sizeof chunk);
    if (got <= 0 || head.size() > 64 * 1024) return std::nullopt;
    head.append(chunk, static_cast<std::size_t>(got));
  }
  std::istringstream lines(head);
  Request request;
  std::string version;
  lines >> request.seen.method >> request.seen.target >> version;
  std::string line;
  // Drops the rest of the request line, so the header loop starts at the first header.
  std::getline(lines, line);
  while (std::getline(lines, line) && line != "\r") {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    if (!value.empty() && value.back() == '\r') value.pop_back();
    if (name == "range") request.seen.range = value;
    if (name == "if-range") request.seen.if_range = value;
    if (name == "accept-encoding") request.seen.accept_encoding = value;
    if (name == "proxy-authorization") request.seen.proxy_authorization = value;
  }
  std::string path = request.seen.target;
  if (request.seen.method == "CONNECT") request.through_proxy = true;
  if (path.rfind("http://", 0) == 0) {
    request.through_proxy = true;
    const std::size_t slash = path.find('/', 7);
    path = slash == std::string::npos ? "/" : path.substr(slash);
  }
  // Drops the query and fragment, so /files/a.msi?x=1 matches the behaviour set for /files/a.msi.
  request.seen.path = path.substr(0, path.find_first_of("?#"));
  return request;
}

std::string Head(int status, const std::string& reason, const std::string& extra) {
  // Every answer closes the connection, so each connection carries exactly one request.
  return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n" + extra + "Connection: close\r\n\r\n";
}

void SendStatus(Transport& transport, int status, const std::string& extra = "") {
  const std::string body = "status " + std::to_string(status) + "\n";
  // The reason phrase is "Fault" whatever the status. The body is a short text such as "status
  // 404\n".
  transport.Write(Head(status, "Fault", extra + "Content-Length: " + std::to_string(body.size()) + "\r\n") + body);
}

/// "bytes=N-" or "bytes=N-M" within a file of `size` bytes.
bool ParseRange(const std::string& range, std::int64_t size, std::int64_t& first, std::int64_t& last) {
  long long a = 0, b = -1;
  // b stays -1 for an open-ended range. With a file of 1000 bytes, bytes=200- and bytes=200-5000
  // both give 200..999, while bytes=1000- is rejected, which leads to a 416.
  if (std::sscanf(range.c_str(), "bytes=%lld-%lld", &a, &b) < 1) return false;
  first = a;
  last = b < 0 || b >= size ? size - 1 : b;
  return first >= 0 && first < size && first <= last;
}

/// Waits on the server's stop signal; false when the server is stopping.
bool Pause(HttpFaultServer::State& state, std::chrono::duration<double> how_long) {
  std::unique_lock guard(state.lock);
  // Returns true after the full wait. It returns false as soon as stopping is set and wake is
  // notified.
  return !state.wake.wait_for(guard, how_long, [&] { return state.stopping.load(); });
}

struct Body {
  int file = -1;
  const std::string* content = nullptr;
  std::int64_t offset = 0;
  std::int64_t count = 0;
};

bool SendPart(Transport& transport, const Body& body, std::int64_t from, std::int64_t count) {
  if (body.content) return transport.Write(body.content->data() + body.offset + from, static_cast<std::size_t>(count));
  return transport.WriteFile(body.file, body.offset + from, count);
}

/// The body with the faults of the behaviour: a cut, a stall, a throttle.
void SendBody(HttpFaultServer::State& state, Transport& transport, const Body& body, const Behaviour& how,
              bool drop) {
  // short_by ends the body early, while Content-Length still claims the whole. A dropped answer is
  // cut further, at drop_after.
  std::int64_t end = body.count - how.short_by;
  if (drop) end = std::min(end, how.drop_after);
  std::int64_t sent = 0;
  bool stalled = false;
  // Throttling sends bytes_per_second/20 bytes every 50 ms. For example, 100000 B/s sends
  // 5000-byte steps. Without a throttle, everything goes in one step.
  const std::int64_t step = how.bytes_per_second > 0 ? std::max<std::int64_t>(how.bytes_per_second / 20, 1) : end;
  while (sent < end) {
    if (how.stall_after >= 0 && sent == how.stall_after && !stalled) {
      stalled = true;
      if (!Pause(state, std::chrono::duration<double>(how.stall_seconds)) || !how.continue_after_stall)
        return;  // a stalled connection ends with a close
    }
    std::int64_t next = std::min(end, sent + step);
    // Caps the step so that a send ends exactly at stall_after, where the one stall then takes
    // place.
    if (how.stall_after > sent) next = std::min(next, how.stall_after);
    if (!SendPart(transport, body, sent, next - sent)) return;
    sent = next;
    if (how.bytes_per_second > 0 && sent < end && !Pause(state, std::chrono::milliseconds(50))) return;
  }
}

// Rejects any path containing ".." and any path without a leading slash, so the open below stays
// under the root.
bool SafePath(const std::string& path) { return path.find("..") == std::string::npos && !path.empty() && path[0] == '/'; }

/// What a request is answered with: the behaviour of its path, and whether
/// this answer is cut and is the first or a later one.
struct Plan {
  Behaviour how;
  bool drop = false;
  int number = 0;  // 1 for the first request of the path
  std::string file;  // the path of the file under the root
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecoded(const std::string& path) {
  std::string decoded;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const int high = i + 2 < path.size() && path[i] == '%' ? HexDigit(path[i + 1]) : -1;
    const int low = high >= 0 ? HexDigit(path[i + 2]) : -1;
    if (low < 0) {
      decoded += path[i];
      continue;
    }
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return decoded;
}

/// Records the request and picks its plan; nothing when the proxy refused it
/// (the refusal is sent).
std::optional<Plan> PlanAnswer(HttpFaultServer::State& state, Transport& transport, const Request& request) {
  // Every request is recorded before anything else, including requests the proxy refuses.
  std::lock_guard guard(state.lock);
  state.requests.push_back(request.seen);
  // Only proxied requests are checked, and only when a login is set. The header must equal the
  // login exactly.
  if (request.through_proxy && !state.proxy_login.empty() && request.seen.proxy_authorization != state.proxy_login) {
    SendStatus(transport, 407, "Proxy-Authenticate: Basic realm=\"test\"\r\n");
    return std::nullopt;
  }
  Plan plan;
  const auto it = state.behaviours.find(request.seen.path);
  if (it != state.behaviours.end()) plan.how = it->second;
  // Counts requests per path. The first request of a path gets number 1.
  plan.number = ++state.served[request.seen.path];
  plan.file = state.decode_paths ? PercentDecoded(request.seen.path) : request.seen.path;
  // Only the first drop_times requests of the path are cut. Later requests are served whole.
  if (plan.how.drop_after >= 0 && state.drops_done[request.seen.path] < plan.how.drop_times) {
    ++state.drops_done[request.seen.path];
    plan.drop = true;
  }
  return plan;
}

/// The representation being served: its bytes (a file or text) and its
/// validator.
struct Representation {
  int file = -1;
  std::string text;  // when there is no file: content, a replacement, or an encoded body
  std::int64_t size = 0;
  std::string etag;
  ~Representation() {
    if (file >= 0) close(file);
  }
};

std::string Quoted(std::size_t hash) {
  char text[32];
  std::snprintf(text, sizeof text, "\"%zx\"", hash);
  return text;
}

/// False when the path names no file (404).
bool Represent(HttpFaultServer::State& state, const Request& request, const Plan& plan, Representation& out) {
  const Behaviour& how = plan.how;
  // replaced_by takes effect from the second request of the path onwards, so a resumed download
  // meets different bytes.
  if (!how.replaced_by.empty() && plan.number > 1) {
    out.text = how.replaced_by;
  } else if (!how.content.empty()) {
    out.text = how.content;
  } else {
    struct stat info{};
    out.file = SafePath(plan.file) ? open((state.root + plan.file).c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (out.file < 0 || fstat(out.file, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    out.size = info.st_size;
    // Size and time of change, as web servers make theirs.
    out.etag = Quoted(std::hash<std::string>()(std::to_string(info.st_size) + "/" +
                                               std::to_string(info.st_mtim.tv_sec) + "." +
                                               std::to_string(info.st_mtim.tv_nsec)));
  }
  if (!how.content_encoding.empty()) {
    // An encoded answer needs the bytes in memory, so the file is read whole into text and closed.
    if (out.file >= 0) {
      out.text.resize(static_cast<std::size_t>(out.size));
      if (pread(out.file, out.text.data(), out.text.size(), 0) != out.size) return false;
      close(out.file);
      out.file = -1;
    }
    // With undecodable set, the raw bytes go out under a Content-Encoding header that does not
    // match them.
    if (!how.undecodable) out.text = EncodeBody(out.text, how.content_encoding);
  }
  // A text body takes its size and its ETag from the text itself.
  if (out.file < 0) {
    out.size = static_cast<std::int64_t>(out.text.size());
    out.etag = Quoted(std::hash<std::string>()(out.text));
  }
  return true;
}

void Answer(HttpFaultServer::State& state, Transport& transport, int fd, const Request& request) {
  const std::optional<Plan> plan = PlanAnswer(state, transport, request);
  if (!plan) return;
  const Behaviour& how = plan->how;
  // Behaviours are checked in this order: proxy refusal, tunnel, silence, status, redirect,
  // content. For example, a set status wins over a redirect.
  if (request.seen.method == "CONNECT") return RelayTunnel(state, fd, request.seen.target);
  if (how.silent) {
    // A silent answer sends nothing, holds the connection for stall_seconds or until the server
    // stops, then closes.
    Pause(state, std::chrono::duration<double>(how.stall_seconds));
    return;
  }
  if (how.status) return SendStatus(transport, how.status);
  if (!how.redirect_to.empty()) return SendStatus(transport, 302, "Location: " + how.redirect_to + "\r\n");

  Representation served;
  if (!Represent(state, request, *plan, served)) return SendStatus(transport, 404);
  const std::int64_t size = served.size;
  std::int64_t first = 0, last = size - 1;
  std::string extra = how.ranges ? "Accept-Ranges: bytes\r\n" : "Accept-Ranges: none\r\n";
  extra += "ETag: " + served.etag + "\r\n";
  // A changed file (If-Range no longer matching), an encoded body or a server
  // that ignores ranges answer with the whole.
  const bool same_file = request.seen.if_range.empty() || request.seen.if_range == served.etag;
  const bool partial = how.ranges && !request.seen.range.empty() && !how.ranges_ignored &&
                       how.content_encoding.empty() && same_file;
  if (partial) {
    if (!ParseRange(request.seen.range, size, first, last))
      return SendStatus(transport, 416, "Content-Range: bytes */" + std::to_string(size) + "\r\n");
    // The reply starts one byte later than asked, and the header reports that start. For example,
    // with 1000 bytes, bytes=100- is answered with bytes 101-999/1000.
    if (how.misplaced_range && first + 1 < size) ++first;  // a server that miscounts
    extra += "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
             std::to_string(size) + "\r\n";
  }
  Body body;
  if (served.file >= 0) body.file = served.file;
  else body.content = &served.text;
  body.offset = first;
  body.count = last - first + 1;
  if (!how.content_encoding.empty()) extra += "Content-Encoding: " + how.content_encoding + "\r\n";
  // claimed_length overrides the true length in the header. no_length leaves the header out, so
  // only the close marks the end of the body.
  const std::string length = how.claimed_length.empty() ? std::to_string(body.count) : how.claimed_length;
  if (!how.no_length) extra += "Content-Length: " + length + "\r\n";
  extra += "Content-Type: application/octet-stream\r\n";
  const int status = partial ? 206 : 200;
  // HEAD gets only the head. The body goes out only if the head was written.
  if (transport.Write(Head(status, partial ? "Partial Content" : "OK", extra)) && request.seen.method != "HEAD")
    SendBody(state, transport, body, how, plan->drop);
  // After a cut answer, refuse_after_drop starts a period in which new connections are refused.
  if (plan->drop && how.refuse_after_drop > 0) {
    std::lock_guard guard(state.lock);
    RefuseConnectionsLocked(state, how.refuse_after_drop);
  }
}

}  // namespace

void ServeConnection(HttpFaultServer::State& state, int fd) {
  SSL* tls = nullptr;
  if (state.tls) {
    tls = SSL_new(state.tls);
    SSL_set_fd(tls, fd);
    // A failed handshake is counted under the lock, and the connection gets no answer.
    if (SSL_accept(tls) != 1) {
      SSL_free(tls);
      ERR_clear_error();
      std::lock_guard guard(state.lock);
      ++state.failed_handshakes;
      return;
    }
  }
  Transport transport(fd, tls);
  // Answers at most one request per connection.
  if (const auto request = ReadRequest(transport)) Answer(state, transport, fd, *request);
}

}  // namespace test_support
