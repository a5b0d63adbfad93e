/*
 * Sorts a failed libcurl result into an HttpFailure class. The code alone decides build and
 * connect failures, and the two flags matter only for the other codes.
 */
#include "platform/http_failure.h"

#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

namespace quenlor::platform {

HttpFailure classify_curl_failure(int code, bool connected, bool head_received) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_FAILED_INIT:
    case CURLE_URL_MALFORMAT:
    case CURLE_BAD_FUNCTION_ARGUMENT:
      return HttpFailure::build;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_PROXY:
      return HttpFailure::connect;
    default:
      break;
  }
  // This is checked before the time-out case, so a time-out while reading the body is a body
  // failure: CURLE_OPERATION_TIMEDOUT with both flags true gives body.
  if (head_received) return HttpFailure::body;
  if (code == CURLE_OPERATION_TIMEDOUT) return connected ? HttpFailure::timeout : HttpFailure::connect;
  // 16 and 92 (HTTP/2), 18, 52, 55, 56 and whatever else goes wrong on an open connection.
  return HttpFailure::request;
}

}  // namespace quenlor::platform
