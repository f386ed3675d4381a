// Result codes of failed transfers, by table.
#include "urlmon/transfer_errors.h"

#include <curl/curl.h>

#include "win/urlmon.h"

namespace winhost {
namespace {

// Pairs one transfer library code with the result it becomes; several codes may share a result.
struct CodeRow {
  CURLcode code;
  win::HRESULT result;
};

// Searched in order by ResultOfTransferCode. CURLE_OK is listed so that success comes out as S_OK
// through the same lookup.
const CodeRow kTransferCodes[] = {
    {CURLE_OK, win::S_OK},
    {CURLE_COULDNT_RESOLVE_HOST, win::INET_E_RESOURCE_NOT_FOUND},
    {CURLE_COULDNT_RESOLVE_PROXY, win::INET_E_RESOURCE_NOT_FOUND},
    {CURLE_COULDNT_CONNECT, win::INET_E_CANNOT_CONNECT},
    {CURLE_OPERATION_TIMEDOUT, win::INET_E_CONNECTION_TIMEOUT},
    {CURLE_PARTIAL_FILE, win::INET_E_DOWNLOAD_FAILURE},
    {CURLE_RECV_ERROR, win::INET_E_DOWNLOAD_FAILURE},
    {CURLE_SEND_ERROR, win::INET_E_DOWNLOAD_FAILURE},
    {CURLE_GOT_NOTHING, win::INET_E_DOWNLOAD_FAILURE},
    {CURLE_HTTP2_STREAM, win::INET_E_DOWNLOAD_FAILURE},
    {CURLE_PEER_FAILED_VERIFICATION, win::INET_E_SECURITY_PROBLEM},
    {CURLE_SSL_CONNECT_ERROR, win::INET_E_SECURITY_PROBLEM},
    {CURLE_SSL_CACERT_BADFILE, win::INET_E_SECURITY_PROBLEM},
    {CURLE_SSL_CERTPROBLEM, win::INET_E_SECURITY_PROBLEM},
    {CURLE_SSL_CIPHER, win::INET_E_SECURITY_PROBLEM},
    {CURLE_SSL_ISSUER_ERROR, win::INET_E_SECURITY_PROBLEM},
    {CURLE_SSL_PINNEDPUBKEYNOTMATCH, win::INET_E_SECURITY_PROBLEM},
    {CURLE_SSL_INVALIDCERTSTATUS, win::INET_E_SECURITY_PROBLEM},
    {CURLE_USE_SSL_FAILED, win::INET_E_SECURITY_PROBLEM},
    {CURLE_TOO_MANY_REDIRECTS, win::INET_E_REDIRECT_FAILED},
    {CURLE_UNSUPPORTED_PROTOCOL, win::INET_E_UNKNOWN_PROTOCOL},
    {CURLE_REMOTE_FILE_NOT_FOUND, win::INET_E_OBJECT_NOT_FOUND},
    {CURLE_LOGIN_DENIED, win::INET_E_AUTHENTICATION_REQUIRED},
    {CURLE_REMOTE_ACCESS_DENIED, win::E_ACCESSDENIED},
    {CURLE_ABORTED_BY_CALLBACK, win::E_ABORT},
    {CURLE_OUT_OF_MEMORY, win::E_OUTOFMEMORY},
};

// Covers the inclusive range first..last; a single status has first equal to last.
struct StatusRow {
  long first, last;
  win::HRESULT result;
};

// The first row whose range holds the status wins. For example, 404 matches its own row, 302 falls
// to the 300..399 row, and 500 matches none, so it gives INET_E_DOWNLOAD_FAILURE.
const StatusRow kHttpStatuses[] = {
    {400, 400, win::INET_E_INVALID_REQUEST},
    {401, 401, win::INET_E_AUTHENTICATION_REQUIRED},
    {403, 403, win::E_ACCESSDENIED},
    {404, 404, win::INET_E_OBJECT_NOT_FOUND},
    {407, 407, win::INET_E_AUTHENTICATION_REQUIRED},
    {410, 410, win::INET_E_OBJECT_NOT_FOUND},
    {300, 399, win::INET_E_REDIRECT_FAILED},  // a redirect without a usable Location
};

// Every code here also has a row in kTransferCodes, so a try that is not repeated still gets a
// specific result.
const CURLcode kResumable[] = {CURLE_PARTIAL_FILE, CURLE_RECV_ERROR,   CURLE_SEND_ERROR,
                               CURLE_GOT_NOTHING,  CURLE_HTTP2_STREAM, CURLE_COULDNT_CONNECT};

}  // namespace

// Any code without a row, such as CURLE_HTTP_RETURNED_ERROR, gives INET_E_DOWNLOAD_FAILURE.
win::HRESULT ResultOfTransferCode(int curl_code) {
  for (const auto& row : kTransferCodes)
    if (row.code == curl_code) return row.result;
  return win::INET_E_DOWNLOAD_FAILURE;
}

// Statuses outside every row, such as 1xx or 5xx, give INET_E_DOWNLOAD_FAILURE.
win::HRESULT ResultOfHttpStatus(long status) {
  for (const auto& row : kHttpStatuses)
    if (status >= row.first && status <= row.last) return row.result;
  return win::INET_E_DOWNLOAD_FAILURE;
}

// A plain membership test; codes not listed are never tried again.
bool IsResumableTransferCode(int curl_code) {
  for (const CURLcode code : kResumable)
    if (code == curl_code) return true;
  return false;
}

}  // namespace winhost
