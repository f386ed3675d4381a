// How transfer failures become the download service's result codes.
#pragma once

#include "win/types.h"

namespace winhost {

/// The result for a transfer library code (CURLcode); 0 for success.
win::HRESULT ResultOfTransferCode(int curl_code);
/// The result for a final HTTP status that is not a success.
win::HRESULT ResultOfHttpStatus(long status);
/// True when a transfer that had begun its body and ended with this code may
/// be tried again: the connection broke, or the server was gone for a moment
/// (a restart refuses connections); the server did not refuse the file.
bool IsResumableTransferCode(int curl_code);

}  // namespace winhost
