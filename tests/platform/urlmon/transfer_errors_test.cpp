// The result codes of transfer failures that the tests cannot provoke on a
// machine without a name server of its own (host not found) are held here by
// the transfer library's codes; the rest are provoked in download_faults.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include "platform/host/urlmon/transfer_errors.h"
#include "win/urlmon.h"

namespace {

TEST(TransferErrors, LibraryCodesAndStatusesMapToTheServicesResults) {
  struct Case {
    int code;
    win::HRESULT result;
    bool resumable;
  };
  const Case codes[] = {
      {CURLE_COULDNT_RESOLVE_HOST, win::INET_E_RESOURCE_NOT_FOUND, false},
      {CURLE_COULDNT_RESOLVE_PROXY, win::INET_E_RESOURCE_NOT_FOUND, false},
      {CURLE_COULDNT_CONNECT, win::INET_E_CANNOT_CONNECT, true},  // once the body had begun: a restart
      {CURLE_BAD_CONTENT_ENCODING, win::INET_E_DOWNLOAD_FAILURE, false},
      {CURLE_OPERATION_TIMEDOUT, win::INET_E_CONNECTION_TIMEOUT, false},
      {CURLE_PARTIAL_FILE, win::INET_E_DOWNLOAD_FAILURE, true},
      {CURLE_RECV_ERROR, win::INET_E_DOWNLOAD_FAILURE, true},
      {CURLE_PEER_FAILED_VERIFICATION, win::INET_E_SECURITY_PROBLEM, false},
      {CURLE_SSL_CONNECT_ERROR, win::INET_E_SECURITY_PROBLEM, false},
      {CURLE_TOO_MANY_REDIRECTS, win::INET_E_REDIRECT_FAILED, false},
      {CURLE_UNSUPPORTED_PROTOCOL, win::INET_E_UNKNOWN_PROTOCOL, false},
      {CURLE_FTP_WEIRD_SERVER_REPLY, win::INET_E_DOWNLOAD_FAILURE, false},
  };
  for (const auto& c : codes) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(winhost::ResultOfTransferCode(c.code), c.result);
    EXPECT_EQ(winhost::IsResumableTransferCode(c.code), c.resumable);
  }
  const std::pair<long, win::HRESULT> statuses[] = {
      {404, win::INET_E_OBJECT_NOT_FOUND}, {410, win::INET_E_OBJECT_NOT_FOUND},
      {403, win::E_ACCESSDENIED},          {407, win::INET_E_AUTHENTICATION_REQUIRED},
      {500, win::INET_E_DOWNLOAD_FAILURE}, {503, win::INET_E_DOWNLOAD_FAILURE},
      {304, win::INET_E_REDIRECT_FAILED},
  };
  for (const auto& [status, result] : statuses) EXPECT_EQ(winhost::ResultOfHttpStatus(status), result) << status;
}

}  // namespace
