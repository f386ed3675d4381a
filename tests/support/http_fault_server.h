// A small web server for tests and benchmarks: serves the files of a folder
// on 127.0.0.1 (an ephemeral port) from a thread of the calling process, with
// Content-Length, ETag and Range support (If-Range included), and can be told
// per path to misbehave the ways real networks do.  Optionally speaks TLS, and
// acts as a forward proxy (with an optional login) for absolute request
// targets and for CONNECT tunnels to 127.0.0.1.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace test_support {

/// What the server does for one path.  The defaults serve the file.
struct Behaviour {
  int status = 0;                    ///< answer this status (403, 404, 500 ...) instead
  std::string redirect_to;           ///< answer 302 with this Location
  std::int64_t drop_after = -1;      ///< close the connection after this many body bytes
  int drop_times = 1 << 30;          ///< ... on this many responses, then serve normally
  bool ranges = true;                ///< honour Range requests (and say so)
  std::int64_t short_by = 0;         ///< send this many bytes fewer than Content-Length
  std::int64_t stall_after = -1;     ///< after this many body bytes ...
  double stall_seconds = 0;          ///< ... send nothing for this long, then close
  std::int64_t bytes_per_second = 0; ///< throttle the body (0 = full speed)
  bool no_length = false;            ///< send no Content-Length; the end is the close
  bool misplaced_range = false;      ///< answer a Range request with the part after it
  bool silent = false;               ///< say nothing at all for stall_seconds, then close
  std::string content;               ///< serve this instead of a file when not empty
  // Situations of real servers:
  std::string replaced_by;           ///< from the second request on, the file is this (a new version)
  bool ranges_ignored = false;       ///< announce ranges, yet answer a Range request with the whole file
  double refuse_after_drop = 0;      ///< after a drop, refuse connections for this many seconds (a restart)
  std::string content_encoding;      ///< "gzip" or "deflate": send the body so encoded, unasked
  bool undecodable = false;          ///< ... but send the bytes as they are, so they do not decode
  bool continue_after_stall = false; ///< after the stall send the rest instead of closing
  std::string claimed_length;        ///< send this Content-Length ("-1", "5497558138880") instead
};

/// One request as the server saw it.
struct SeenRequest {
  std::string method;
  std::string target;  ///< as sent: a path, or an absolute URL through a proxy
  std::string path;    ///< the path part, without query
  std::string range;   ///< the Range header, empty when none
  std::string if_range;
  std::string accept_encoding;
  std::string proxy_authorization;
};

class HttpFaultServer {
 public:
  /// Serves `root`.  With a certificate and key (PEM files) it speaks https.
  explicit HttpFaultServer(std::string root, std::string cert_file = "", std::string key_file = "");
  ~HttpFaultServer();
  HttpFaultServer(const HttpFaultServer&) = delete;
  HttpFaultServer& operator=(const HttpFaultServer&) = delete;

  /// Starts listening; false when no socket could be opened.
  bool Start(std::uint16_t port = 0);
  /// Stops accepting, cuts every open connection and joins all threads.
  void Stop();

  std::uint16_t port() const;
  /// "http://127.0.0.1:<port>" + path (https with TLS).
  std::string Url(const std::string& path) const;

  void SetBehaviour(const std::string& path, const Behaviour& behaviour);
  /// Decodes the %-escapes of a request's path before looking up its file,
  /// as web servers do (SeenRequest::path stays as sent).
  void DecodePaths();
  /// Requests through the proxy must carry "Basic base64(user:password)".
  void RequireProxyLogin(const std::string& user, const std::string& password);

  std::vector<SeenRequest> Requests() const;
  /// Connections whose TLS handshake failed (the client refused us).
  int FailedHandshakes() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

/// Makes a self-signed certificate for 127.0.0.1 and localhost with the
/// openssl program; false when that failed.
bool MakeSelfSignedCertificate(const std::string& cert_file, const std::string& key_file);

}  // namespace test_support
