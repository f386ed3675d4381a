// The body streams through a large receive buffer straight into the partial
// file.  Each response is checked before its first byte is kept: an error
// page is never data, a part that does not continue the file is refused, and
// a whole file sent in answer to a resume starts the file again.
#include "urlmon/transfer_state.h"

#include <strings.h>

#include <cstdio>

#include "machine/profile.h"
#include "urlmon/monotonic_clock.h"
#include "urlmon/transfer_errors.h"
#include "win/urlmon.h"

namespace winhost {
namespace {

constexpr long kReceiveBuffer = 512 * 1024;
constexpr long kMaxRedirects = 10;

long SecondsFromEnv(const char* name, long fallback) {
  const std::string text = Env(name);
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && *end == 0 && value > 0 ? value : fallback;
}

bool HeaderIs(const std::string& line, const char* name) {
  const std::size_t length = std::char_traits<char>::length(name);
  return line.size() > length && strncasecmp(line.c_str(), name, length) == 0;
}

std::string HeaderValue(const std::string& line) {
  std::string value = line.substr(line.find(':') + 1);
  value.erase(0, value.find_first_not_of(" \t"));
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.pop_back();
  return value;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* context) {
  return static_cast<NetworkTransfer*>(context)->Receive(data, size * count) ? size * count : CURL_WRITEFUNC_ERROR;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* context) {
  try {
    static_cast<NetworkTransfer*>(context)->Header(std::string(data, size * count));
    return size * count;
  } catch (...) {
    return 0;  // out of memory: nothing may cross into the library
  }
}

int OnProgress(void* context, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  return static_cast<NetworkTransfer*>(context)->Watch(received) ? 0 : 1;
}

}  // namespace

NetworkTransfer::NetworkTransfer(const Location& location, PartialFile& file, BindSession& session)
    : handle_(curl_easy_init()), file_(file), session_(session) {
  is_http_ = location.url.rfind("http", 0) == 0;
  stall_ms_ = static_cast<std::uint64_t>(SecondsFromEnv("WINHOST_STALL_TIMEOUT", 60)) * 1000u;
  if (handle_) Configure(location);
}

NetworkTransfer::~NetworkTransfer() {
  if (handle_) curl_easy_cleanup(handle_);
  curl_slist_free_all(request_headers_);
}

void NetworkTransfer::Configure(const Location& location) {
  CURL* h = handle_;
  curl_easy_setopt(h, CURLOPT_URL, location.url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text_);
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBuffer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
  // The stall watch: the library calls it about once a second when idle.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https,ftp");
  curl_easy_setopt(h, CURLOPT_USERAGENT, "Tessaly-Setup/2.0");
  // We want the file as it is; a server that compresses it anyway has it
  // decoded (gzip, deflate), so that the saved bytes are the file's.
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "identity");
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, SecondsFromEnv("WINHOST_CONNECT_TIMEOUT", 30));
  // Certificates are always verified; a bundle named the usual way is added
  // to the system's store (which stays in use through its folder).
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  for (const char* variable : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"}) {
    const std::string bundle = Env(variable);
    if (!bundle.empty()) {
      curl_easy_setopt(h, CURLOPT_CAINFO, bundle.c_str());
      break;
    }
  }
  const std::string folder = Env("SSL_CERT_DIR");
  if (!folder.empty()) curl_easy_setopt(h, CURLOPT_CAPATH, folder.c_str());
}

std::uint64_t NetworkTransfer::ResumePoint() const {
  if (!is_http_) return file_.size();  // ftp continues where it broke
  return file_takes_ranges_ && !body_encoded_ ? file_.size() : 0;
}

CURLcode NetworkTransfer::Try(bool resume) {
  resume_from_ = resume ? ResumePoint() : 0;
  body_seen_ = false;
  restarted_ = false;
  response_ = {};
  error_text_[0] = 0;
  last_received_ = 0;
  last_activity_ms_ = MonotonicMs();
  if (is_http_) {
    // A range request of our own, not the library's resume: that one refuses
    // a whole file sent in answer before we see a byte of it.
    const std::string range = std::to_string(resume_from_) + "-";
    curl_easy_setopt(handle_, CURLOPT_RANGE, resume_from_ > 0 ? range.c_str() : nullptr);
    curl_slist_free_all(request_headers_);
    request_headers_ = nullptr;
    // The rest only of the same file: a changed one comes whole.
    if (resume_from_ > 0 && !file_validator_.empty())
      request_headers_ = curl_slist_append(nullptr, ("If-Range: " + file_validator_).c_str());
    curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, request_headers_);
  } else {
    curl_easy_setopt(handle_, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(resume_from_));
  }
  return curl_easy_perform(handle_);
}

long NetworkTransfer::Status() const {
  long status = 0;
  curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

bool NetworkTransfer::ContinuesAt(std::uint64_t offset) const {
  if (response_.range_first != static_cast<long long>(offset)) return false;
  // A part that stops short of the end would be taken for the whole rest.
  return response_.range_complete < 0 || response_.range_last + 1 == response_.range_complete;
}

/// Called before the first body bytes of a response: is it the file, and
/// does it continue where the last try stopped?
bool NetworkTransfer::StartBody() {
  body_seen_ = any_body_ = true;
  const long status = Status();
  if (is_http_ && (status < 200 || status > 299)) {
    bad_status_ = status;
    return false;
  }
  const bool partial = is_http_ && status == 206;
  if (partial && !ContinuesAt(resume_from_)) {
    bad_status_ = 416;  // a part we did not ask for would corrupt the file
    return false;
  }
  const bool continues = resume_from_ > 0 && (partial || !is_http_);
  if (!continues && file_.size() > 0) {
    if (!file_.Restart()) return write_failed_ = true, false;
    restarted_ = resume_from_ > 0;  // the server sent it all again
  }
  curl_off_t length = -1;
  curl_easy_getinfo(handle_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  const std::uint64_t base = continues ? resume_from_ : 0;
  const std::uint64_t announced = length >= 0 ? static_cast<std::uint64_t>(length) : 0;
  body_encoded_ = response_.encoded;
  file_takes_ranges_ = response_.takes_ranges || partial;  // some servers say so only by doing it
  if (!partial || !response_.validator.empty()) file_validator_ = response_.validator;
  // The length of an encoded body counts its encoded bytes, not the file's.
  if (body_encoded_)
    expected_size_ = 0;
  else if (partial && response_.range_complete >= 0)
    expected_size_ = static_cast<std::uint64_t>(response_.range_complete);
  else
    expected_size_ = length >= 0 ? base + announced : 0;
  reported_total_ = body_encoded_ ? announced : expected_size_;
  return true;
}

bool NetworkTransfer::Receive(const char* data, std::size_t size) {
  try {
    if (!body_seen_ && !StartBody()) return false;
    if (!file_.Write(data, size)) return write_failed_ = true, false;
    last_activity_ms_ = MonotonicMs();
    curl_off_t sent_bytes = 0;
    if (body_encoded_) curl_easy_getinfo(handle_, CURLINFO_SIZE_DOWNLOAD_T, &sent_bytes);
    reported_so_far_ = body_encoded_ ? static_cast<std::uint64_t>(sent_bytes) : file_.size();
    if (!session_.Data(reported_so_far_, reported_total_)) return stopped_ = true, false;
    return true;
  } catch (...) {
    stopped_ = true;
    return false;
  }
}

void NetworkTransfer::Header(const std::string& line) {
  last_activity_ms_ = MonotonicMs();
  if (line.rfind("HTTP/", 0) == 0) response_ = {};
  if (HeaderIs(line, "content-range:")) {
    long long first = -1, last = -1, complete = -1;
    const std::string value = HeaderValue(line);
    if (std::sscanf(value.c_str(), "bytes %lld-%lld/%lld", &first, &last, &complete) >= 2) {
      response_.range_first = first;
      response_.range_last = last;
      response_.range_complete = complete;
    }
  }
  if (HeaderIs(line, "accept-ranges:") && line.find("bytes") != std::string::npos) response_.takes_ranges = true;
  if (HeaderIs(line, "content-encoding:")) {
    const std::string value = HeaderValue(line);
    response_.encoded = !value.empty() && strcasecmp(value.c_str(), "identity") != 0;
  }
  // A weak ETag may not ask for a range of the same file; Last-Modified may.
  if (HeaderIs(line, "etag:") && HeaderValue(line).rfind("W/", 0) != 0) response_.validator = HeaderValue(line);
  if (HeaderIs(line, "last-modified:") && response_.validator.empty()) response_.validator = HeaderValue(line);
}

bool NetworkTransfer::Watch(curl_off_t received) {
  const std::uint64_t now = MonotonicMs();
  if (received != last_received_) {
    last_received_ = received;
    last_activity_ms_ = now;
  }
  if (now - last_activity_ms_ < stall_ms_) return true;
  stalled_ = true;
  return false;
}

bool NetworkTransfer::MayTryAgain(CURLcode code) const {
  return any_body_ && !stopped_ && !write_failed_ && !stalled_ && bad_status_ == 0 && IsResumableTransferCode(code);
}

win::HRESULT NetworkTransfer::Result(CURLcode code) const {
  if (stopped_) return win::E_ABORT;
  if (write_failed_) return file_.error();
  if (stalled_) return win::INET_E_CONNECTION_TIMEOUT;
  if (bad_status_) return ResultOfHttpStatus(bad_status_);
  if (code != CURLE_OK) {
    // A proxy that refused the tunnel for https answers like one refusing a
    // plain request.
    long proxy_status = 0;
    curl_easy_getinfo(handle_, CURLINFO_HTTP_CONNECTCODE, &proxy_status);
    if (proxy_status >= 300) return ResultOfHttpStatus(proxy_status);
    if (code == CURLE_HTTP_RETURNED_ERROR) return ResultOfHttpStatus(Status());
    // A server that went away mid-download and did not come back.
    if (code == CURLE_COULDNT_CONNECT && any_body_) return win::INET_E_DOWNLOAD_FAILURE;
    return ResultOfTransferCode(code);
  }
  const long status = Status();
  if (is_http_ && (status < 200 || status > 299)) return ResultOfHttpStatus(status);
  // A body shorter than announced is never a finished file.
  if (expected_size_ > 0 && file_.size() != expected_size_) return win::INET_E_DOWNLOAD_FAILURE;
  return win::S_OK;
}

std::string NetworkTransfer::FailureText(CURLcode code) const {
  return error_text_[0] ? error_text_ : curl_easy_strerror(code);
}

std::uint64_t NetworkTransfer::FinalSize() const { return expected_size_ ? expected_size_ : file_.size(); }

}  // namespace winhost
