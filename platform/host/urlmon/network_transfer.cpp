// One transfer library handle per call.  The body streams through a large
// receive buffer straight into the partial file.  When the connection breaks
// mid-body and the server takes ranges, the same handle asks for the rest
// (at most three times), so the caller sees one transfer.
#include "urlmon/network_transfer.h"

#include <curl/curl.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "machine/profile.h"
#include "urlmon/transfer_errors.h"
#include "win/urlmon.h"

namespace winhost {
namespace {

constexpr long kReceiveBuffer = 512 * 1024;
constexpr long kMaxRedirects = 10;
constexpr int kMaxResumes = 3;

long SecondsFromEnv(const char* name, long fallback) {
  const std::string text = Env(name);
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && *end == 0 && value > 0 ? value : fallback;
}

void InitializeLibraryOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool HeaderIs(const std::string& line, const char* name) {
  const std::size_t length = std::char_traits<char>::length(name);
  return line.size() > length && strncasecmp(line.c_str(), name, length) == 0;
}

struct Transfer {
  Transfer(CURL* handle, PartialFile& file, BindSession& session) : handle(handle), file(file), session(session) {}
  CURL* handle;
  PartialFile& file;
  BindSession& session;
  bool is_http = false;
  // Of the response being received (reset at each status line):
  bool body_seen = false;
  bool takes_ranges = false;       // "Accept-Ranges: bytes"
  std::string validator;           // ETag or Last-Modified, to resume only the same file
  long long range_start = -1;      // the first byte of a 206's Content-Range
  // Of the call:
  std::uint64_t resume_from = 0;
  std::uint64_t total = 0;
  bool stopped = false;
  bool write_failed = false;
  long bad_status = 0;

  long Status() const {
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return status;
  }

  /// Called before the first body bytes of a response: is it the file, and
  /// does it continue where the last attempt stopped?
  bool StartBody() {
    body_seen = true;
    const long status = Status();
    if (is_http && (status < 200 || status > 299)) {
      bad_status = status;
      return false;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    std::uint64_t base = resume_from;
    if (resume_from > 0 && is_http && status != 206) {
      if (!file.Restart()) return write_failed = true, false;  // the server sent it all again
      base = 0;
    }
    if (status == 206) takes_ranges = true;  // some servers say so only by doing it
    if (is_http && status == 206 && range_start != static_cast<long long>(resume_from)) {
      bad_status = 416;  // a part we did not ask for would corrupt the file
      return false;
    }
    total = length >= 0 ? base + static_cast<std::uint64_t>(length) : 0;
    return true;
  }

  bool Receive(const char* data, std::size_t size) {
    if (!body_seen && !StartBody()) return false;
    if (!file.Write(data, size)) return write_failed = true, false;
    if (!session.Data(file.size(), total)) return stopped = true, false;
    return true;
  }
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* context) {
  auto* transfer = static_cast<Transfer*>(context);
  try {
    return transfer->Receive(data, size * count) ? size * count : CURL_WRITEFUNC_ERROR;
  } catch (...) {
    transfer->stopped = true;
    return CURL_WRITEFUNC_ERROR;
  }
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* context) {
  auto* transfer = static_cast<Transfer*>(context);
  const std::string line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    transfer->takes_ranges = false;
    transfer->validator.clear();
    transfer->range_start = -1;
  }
  if (HeaderIs(line, "content-range:")) {
    long long first = -1;
    if (std::sscanf(line.c_str() + 14, " bytes %lld-", &first) == 1) transfer->range_start = first;
  }
  if (HeaderIs(line, "accept-ranges:") && line.find("bytes") != std::string::npos) transfer->takes_ranges = true;
  if (HeaderIs(line, "etag:") || (HeaderIs(line, "last-modified:") && transfer->validator.empty())) {
    std::string value = line.substr(line.find(':') + 1);
    value.erase(0, value.find_first_not_of(' '));
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
    transfer->validator = value;
  }
  return size * count;
}

void Configure(Transfer& transfer, const Location& location) {
  CURL* h = transfer.handle;
  curl_easy_setopt(h, CURLOPT_URL, location.url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBuffer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https,ftp");
  curl_easy_setopt(h, CURLOPT_USERAGENT, "Tessaly-Setup/2.0");
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, SecondsFromEnv("WINHOST_CONNECT_TIMEOUT", 30));
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, SecondsFromEnv("WINHOST_STALL_TIMEOUT", 60));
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

/// The result of a finished attempt, or nothing when it should be resumed.
bool ShouldResume(const Transfer& transfer, CURLcode code, int resumes) {
  return resumes < kMaxResumes && IsResumableTransferCode(code) && transfer.body_seen && transfer.total > 0 &&
         transfer.file.size() < transfer.total && (transfer.takes_ranges || !transfer.is_http);
}

win::HRESULT ResultOf(const Transfer& transfer, CURLcode code) {
  if (transfer.stopped) return win::E_ABORT;
  if (transfer.write_failed) return transfer.file.error();
  if (transfer.bad_status) return ResultOfHttpStatus(transfer.bad_status);
  if (code == CURLE_HTTP_RETURNED_ERROR) return ResultOfHttpStatus(transfer.Status());
  if (code != CURLE_OK) return ResultOfTransferCode(code);
  const long status = transfer.Status();
  if (transfer.is_http && (status < 200 || status > 299)) return ResultOfHttpStatus(status);
  // A body shorter than announced is never a finished file.
  if (transfer.total > 0 && transfer.file.size() != transfer.total) return win::INET_E_DOWNLOAD_FAILURE;
  return win::S_OK;
}

}  // namespace

TransferOutcome FetchFromNetwork(const Location& location, PartialFile& file, BindSession& session) {
  InitializeLibraryOnce();
  if (!session.FindingResource(location.host)) return {win::E_ABORT, 0};
  Transfer transfer{curl_easy_init(), file, session};
  if (!transfer.handle) return {win::E_OUTOFMEMORY, 0};
  transfer.is_http = location.url.rfind("http", 0) == 0;
  Configure(transfer, location);
  curl_slist* resume_headers = nullptr;
  CURLcode code = curl_easy_perform(transfer.handle);
  for (int resumes = 0; ShouldResume(transfer, code, resumes); ++resumes) {
    transfer.resume_from = file.size();
    transfer.body_seen = false;
    curl_easy_setopt(transfer.handle, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(transfer.resume_from));
    if (transfer.is_http && !transfer.validator.empty() && !resume_headers) {
      resume_headers = curl_slist_append(nullptr, ("If-Range: " + transfer.validator).c_str());
      curl_easy_setopt(transfer.handle, CURLOPT_HTTPHEADER, resume_headers);
    }
    code = curl_easy_perform(transfer.handle);
  }
  const TransferOutcome outcome{ResultOf(transfer, code), transfer.total ? transfer.total : file.size()};
  curl_easy_cleanup(transfer.handle);
  curl_slist_free_all(resume_headers);
  return outcome;
}

}  // namespace winhost
