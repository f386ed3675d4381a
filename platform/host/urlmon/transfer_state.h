// One network download on a transfer library handle: what it knows of the
// response being received and of the file so far, the tries that continue it,
// and the watch for a connection that has gone quiet.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <string>

#include "urlmon/bind_session.h"
#include "urlmon/location.h"
#include "urlmon/partial_file.h"

namespace winhost {

/// What the headers of the response being received say (reset at each
/// status line: redirects and proxy answers come first).
struct ResponseHeaders {
  bool takes_ranges = false;  ///< "Accept-Ranges: bytes"
  bool encoded = false;       ///< a Content-Encoding other than identity
  std::string validator;      ///< a strong ETag, else Last-Modified
  long long range_first = -1, range_last = -1, range_complete = -1;  ///< Content-Range (complete -1: "*")
};

class NetworkTransfer {
 public:
  /// Sets the handle up for `location`.  Timeouts come from
  /// WINHOST_CONNECT_TIMEOUT (default 30 s) and WINHOST_STALL_TIMEOUT (no
  /// byte for that long ends a try; default 60 s).
  NetworkTransfer(const Location& location, PartialFile& file, BindSession& session);
  ~NetworkTransfer();
  NetworkTransfer(const NetworkTransfer&) = delete;
  NetworkTransfer& operator=(const NetworkTransfer&) = delete;

  bool ready() const { return handle_ != nullptr; }
  /// One try: from the first byte, or continuing at ResumePoint() when
  /// `resume` (a server that sends the whole file again starts it anew).
  CURLcode Try(bool resume);
  /// Where a continuing try asks to start: the file's end when the server
  /// takes ranges of it, else 0 (the file starts again).
  std::uint64_t ResumePoint() const;

  /// Whether a broken try may be tried again: a body had begun and nothing
  /// but the connection failed.
  bool MayTryAgain(CURLcode code) const;
  /// The service's result once no try follows.
  win::HRESULT Result(CURLcode code) const;
  /// The transfer library's words for the last failure.
  std::string FailureText(CURLcode code) const;

  /// The file's size once complete, as far as known (the file's size when not).
  std::uint64_t FinalSize() const;
  std::uint64_t bytes_saved() const { return file_.size(); }
  /// The last progress reported (bytes so far, total), to repeat while waiting.
  std::uint64_t reported_so_far() const { return reported_so_far_; }
  std::uint64_t reported_total() const { return reported_total_; }
  bool restarted() const { return restarted_; }

  // The transfer library's callbacks.
  bool Receive(const char* data, std::size_t size);
  void Header(const std::string& line);
  bool Watch(curl_off_t received);

 private:
  bool StartBody();
  bool ContinuesAt(std::uint64_t offset) const;
  void Configure(const Location& location);
  long Status() const;

  CURL* handle_;
  PartialFile& file_;
  BindSession& session_;
  bool is_http_ = false;
  std::uint64_t stall_ms_ = 0;
  char error_text_[CURL_ERROR_SIZE] = {};
  curl_slist* request_headers_ = nullptr;
  ResponseHeaders response_;
  // Of the try:
  std::uint64_t resume_from_ = 0;
  bool body_seen_ = false;
  bool restarted_ = false;
  std::uint64_t last_activity_ms_ = 0;
  curl_off_t last_received_ = 0;
  // Of the download:
  bool any_body_ = false;
  bool body_encoded_ = false;  // progress counts the bytes as sent, not as saved
  bool file_takes_ranges_ = false;
  std::string file_validator_;
  std::uint64_t expected_size_ = 0;  // 0: unknown
  std::uint64_t reported_so_far_ = 0;
  std::uint64_t reported_total_ = 0;
  bool stopped_ = false;
  bool write_failed_ = false;
  bool stalled_ = false;
  long bad_status_ = 0;
};

}  // namespace winhost
